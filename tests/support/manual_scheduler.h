// A scheduler whose timers fire only when the test advances its FakeClock through
// it. Modes are honoured: a default-mode timer that falls due while a modal runs is
// held back and fires once at the first advance after the modal has ended.
#pragma once

#include "platform/scheduler.h"
#include "support/fake_clock.h"

#include <memory>
#include <vector>

namespace zindle::test {

class ManualScheduler : public Scheduler {
public:
  explicit ManualScheduler(FakeClock& clock) : clock_(clock) {}

  std::unique_ptr<Timer> scheduleTimer(Duration interval, bool repeats, TimerMode mode,
                                       std::function<void()> action) override;
  void beginModal() override { ++modalDepth_; }
  void endModal() override {
    if (modalDepth_ > 0)
      --modalDepth_;
  }
  bool modalRunning() const override { return modalDepth_ > 0; }

  // Moves the clock forward by `by`, firing every timer that falls due on the way in
  // the order they fall due, with the clock standing at each one's due time.
  void advance(Duration by);

  // Timers that are scheduled and not invalidated.
  std::size_t activeTimers() const;

  struct Entry;

private:
  void fireHeldBack();

  FakeClock& clock_;
  int modalDepth_ = 0;
  std::uint64_t nextOrder_ = 0;
  std::vector<std::shared_ptr<Entry>> timers_;
  std::vector<std::shared_ptr<Entry>> heldBack_;
};

} // namespace zindle::test
