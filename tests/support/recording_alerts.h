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
  ~RecordingAlerts() override;
  struct Shown {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons; // of a choice
  };

  void showModal(const std::string& message, const std::string& informative) override {
    shown.push_back({message, informative, {}});
    if (events)
      events->push_back("alert");
    if (!scheduler)
      return;
    ModalScope modal(*scheduler);
    if (onShow)
      onShow();
  }

  std::size_t showChoice(const std::string& message, const std::string& informative,
                         const std::vector<std::string>& buttons) override {
    shown.push_back({message, informative, buttons});
    if (events)
      events->push_back("alert");
    std::size_t choice = 0;
    if (scheduler) {
      ModalScope modal(*scheduler);
      if (onShow)
        onShow();
    }
    if (!choices.empty()) {
      choice = choices.front();
      choices.erase(choices.begin());
    }
    return choice < buttons.size() ? choice : buttons.size() - 1;
  }

  std::vector<Shown> shown;
  // The buttons chosen in the next alerts with a choice, in order; the first button
  // when none is left.
  std::vector<std::size_t> choices;
  Scheduler* scheduler = nullptr;
  std::function<void()> onShow;
  std::vector<std::string>* events = nullptr;
};

} // namespace zindle::test
