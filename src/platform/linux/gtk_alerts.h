// Modal alerts as GTK message dialogs: the message as the primary text and the
// window title, the informative text below it, one OK button. While one is up the
// scheduler counts a modal as running.
#pragma once

#include "platform/alerts.h"
#include "platform/scheduler.h"

namespace zindle {

class GtkAlerts final : public Alerts {
public:
  explicit GtkAlerts(Scheduler& scheduler) : scheduler_(scheduler) {}

  void showModal(const std::string& message, const std::string& informative) override;

private:
  Scheduler& scheduler_;
};

} // namespace zindle
