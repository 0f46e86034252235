// Alerts that are recorded instead of shown. Each counts as a modal on the given
// scheduler while `onShow` runs, the way a real modal alert would.
#pragma once

#include "platform/alerts.h"
#include "platform/scheduler.h"

#include <functional>
#include <string>
#include <vector>

namespace zindle::test {

class RecordingAlerts : public Alerts {
public:
  struct Shown {
    std::string message;
    std::string informative;
  };

  void showModal(const std::string& message, const std::string& informative) override {
    shown.push_back({message, informative});
    if (events)
      events->push_back("alert");
    if (!scheduler)
      return;
    ModalScope modal(*scheduler);
    if (onShow)
      onShow();
  }

  std::vector<Shown> shown;
  Scheduler* scheduler = nullptr;
  std::function<void()> onShow;
  std::vector<std::string>* events = nullptr;
};

} // namespace zindle::test
