/*
 * Fires timers in step with a clock the test moves. Each entry is shared by the scheduler's list
 * and the handle given to the caller, so either may go first, and the handle merely clears a flag.
 * An advance settles ticks held back by a modal, then takes the earliest due entry, one per round,
 * because an action may add or cancel timers.
 */
#include "support/manual_scheduler.h"

#include <algorithm>

namespace zindle::test {

struct ManualScheduler::Entry {
  Duration interval;
  Duration due;
  bool repeats;
  TimerMode mode;
  std::function<void()> action;
  std::uint64_t order;
  bool valid = true;
  bool heldBack = false;
};

namespace {

class ManualTimer : public Timer {
public:
  explicit ManualTimer(std::shared_ptr<ManualScheduler::Entry> entry) : entry_(std::move(entry)) {}
  ~ManualTimer() override { invalidate(); }
  void invalidate() override { entry_->valid = false; }
  bool isValid() const override { return entry_->valid; }

private:
  std::shared_ptr<ManualScheduler::Entry> entry_;
};

} // namespace

std::unique_ptr<Timer> ManualScheduler::scheduleTimer(Duration interval, bool repeats,
                                                      TimerMode mode,
                                                      std::function<void()> action) {
  // A repeating timer with interval zero would stay due at the same time, and advance would not
  // end.
  if (!(interval >= kMinimumInterval))
    interval = kMinimumInterval;
  auto entry = std::make_shared<Entry>(
      Entry{interval, clock_.uptime() + interval, repeats, mode, std::move(action), nextOrder_++});
  timers_.push_back(entry);
  return std::make_unique<ManualTimer>(std::move(entry));
}

void ManualScheduler::advance(Duration by) {
  const Duration target = clock_.uptime() + by;
  for (;;) {
    fireHeldBack();
    std::erase_if(timers_, [](const auto& entry) { return !entry->valid; });
    std::shared_ptr<Entry> next;
    for (const auto& entry : timers_) {
      if (entry->heldBack || entry->due > target)
        continue;
      // Timers due at the same time fire in the order they were scheduled.
      if (!next || entry->due < next->due ||
          (entry->due == next->due && entry->order < next->order))
        next = entry;
    }
    if (!next)
      break;
    if (next->due > clock_.uptime())
      clock_.setUptime(next->due);
    if (next->mode == TimerMode::defaultMode && modalRunning()) {
      next->heldBack = true;
      heldBack_.push_back(next);
      continue;
    }
    // The entry is updated before its action runs, so the action sees the new state and may
    // invalidate it. With interval 2 from time 0, an advance by 5 fires at 2 and 4, and the clock
    // ends at 5.
    if (next->repeats)
      next->due += next->interval;
    else
      next->valid = false;
    if (next->action)
      next->action();
  }
  if (target > clock_.uptime())
    clock_.setUptime(target);
}

void ManualScheduler::fireHeldBack() {
  while (!modalRunning() && !heldBack_.empty()) {
    std::shared_ptr<Entry> entry = heldBack_.front();
    heldBack_.erase(heldBack_.begin());
    entry->heldBack = false;
    if (!entry->valid)
      continue;
    // Whole intervals are added: due 3, interval 2 and clock 8 give 5, 7, then 9.
    if (entry->repeats) {
      // Missed ticks are not made up; the next one follows from now.
      while (entry->due <= clock_.uptime())
        entry->due += entry->interval;
    } else {
      entry->valid = false;
    }
    if (entry->action)
      entry->action();
  }
}

std::size_t ManualScheduler::activeTimers() const {
  return static_cast<std::size_t>(std::count_if(timers_.begin(), timers_.end(),
                                                [](const auto& entry) { return entry->valid; }));
}

} // namespace zindle::test
