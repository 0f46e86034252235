// System events that the test sends by hand, with the session's state as the test
// sets it.
#pragma once

#include "platform/system_events.h"

namespace zindle::test {

class FakeSystemEvents : public SystemEvents {
public:
  ~FakeSystemEvents() override;
  void start(SystemEventsDelegate& observer) override {
    delegate = &observer;
    ++starts;
  }
  void stop() override { delegate = nullptr; }
  std::optional<bool> sessionActive() const override { return active; }
  std::optional<bool> sessionLocked() const override { return locked; }

  SystemEventsDelegate* delegate = nullptr;
  int starts = 0;
  std::optional<bool> active;
  std::optional<bool> locked;
};

} // namespace zindle::test
