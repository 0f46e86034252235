// Scheduler runs timers on the main loop. A timer's mode says whether it keeps
// running while a modal alert, dialog or menu is up: default-mode timers wait (a
// timer that falls due meanwhile fires once after the modal ends), common-mode
// timers do not. Whoever runs a modal loop brackets it with beginModal/endModal,
// most simply through a ModalScope.
#pragma once

#include "platform/clock.h"

#include <functional>
#include <memory>

namespace zindle {

enum class TimerMode { defaultMode, common };

// A scheduled timer. Destroying the handle invalidates the timer; a one-shot timer
// becomes invalid by itself once it has fired.
class Timer {
public:
  virtual ~Timer() = default;

  virtual void invalidate() = 0;
  virtual bool isValid() const = 0;
};

class Scheduler {
public:
  // Intervals shorter than this are raised to it.
  static constexpr Duration kMinimumInterval{0.0001};

  virtual ~Scheduler() = default;

  // Fires `action` on the main thread after `interval`, and every `interval` after
  // that when `repeats`. The action may invalidate or destroy its own timer.
  virtual std::unique_ptr<Timer> scheduleTimer(Duration interval, bool repeats, TimerMode mode,
                                               std::function<void()> action) = 0;

  virtual void beginModal() = 0;
  virtual void endModal() = 0;
  virtual bool modalRunning() const = 0;
};

class ModalScope {
public:
  explicit ModalScope(Scheduler& scheduler) : scheduler_(scheduler) { scheduler_.beginModal(); }
  ~ModalScope() { scheduler_.endModal(); }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

private:
  Scheduler& scheduler_;
};

} // namespace zindle
