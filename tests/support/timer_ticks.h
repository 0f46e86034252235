// Counts the ticks of a timer, and those that came while a modal alert ran, so that
// the real and the manual scheduler are held to the same timer modes.
#pragma once

#include "platform/scheduler.h"

#include <functional>

namespace zindle::test {

struct Ticks {
  int count = 0;
  int duringModal = 0;
};

// A timer action that counts into `ticks`.
inline std::function<void()> counter(Ticks& ticks, const Scheduler& scheduler) {
  return [&ticks, &scheduler] {
    ++ticks.count;
    if (scheduler.modalRunning())
      ++ticks.duringModal;
  };
}

} // namespace zindle::test
