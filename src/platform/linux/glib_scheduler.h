// Timers on the GLib main loop. GLib has no run-loop modes, so the modes are kept
// here: while a modal runs, a default-mode timer that falls due is only marked, and
// once the last modal has ended each marked timer fires once, in the order they fell
// due. Common-mode timers fire regardless, also inside a modal dialog's nested loop.
#pragma once

#include "platform/scheduler.h"

#include <memory>
#include <vector>

namespace zindle {

class GLibScheduler final : public Scheduler {
public:
  GLibScheduler() = default;
  ~GLibScheduler() override;
  GLibScheduler(const GLibScheduler&) = delete;
  GLibScheduler& operator=(const GLibScheduler&) = delete;

  std::unique_ptr<Timer> scheduleTimer(Duration interval, bool repeats, TimerMode mode,
                                       std::function<void()> action) override;
  void beginModal() override;
  void endModal() override;
  bool modalRunning() const override { return modalDepth_ > 0; }

  struct TimerState;

private:
  static int onTimeout(void* data);
  static int onModalEnded(void* data);
  void fireDeferred();

  int modalDepth_ = 0;
  unsigned deferredSource_ = 0;
  std::vector<std::weak_ptr<TimerState>> deferred_;
};

} // namespace zindle
