// Modal alerts as GTK message dialogs: the message as the primary text and the
// window title, the informative text below it, our own "확인" button or the buttons asked for
// (never GTK's, whose labels follow the locale). The dialog
// belongs to the given application (so quitting ends it) and sits above its active window. While
// one is up the scheduler counts a modal as running.
#pragma once

#include "platform/alerts.h"
#include "platform/scheduler.h"

typedef struct _GtkApplication GtkApplication;

namespace zindle {

class GtkAlerts final : public Alerts {
public:
  GtkAlerts(Scheduler& scheduler, GtkApplication* application)
      : scheduler_(scheduler), application_(application) {}

  void showModal(const std::string& message, const std::string& informative) override;
  std::size_t showChoice(const std::string& message, const std::string& informative,
                         const std::vector<std::string>& buttons) override;

private:
  Scheduler& scheduler_;
  GtkApplication* application_;
};

} // namespace zindle
