/*
 * Keeps queued work under a mutex until the test's thread runs it in turns; queuing also wakes a
 * turnUntil that sleeps until another thread adds something.
 */
#include "support/manual_main_queue.h"

namespace zindle::test {

void ManualMainQueue::async(Work work) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(work));
  queued_.notify_all();
}

bool ManualMainQueue::sync(std::function<void()> work) {
  if (draining())
    return false;
  work();
  return true;
}

std::size_t ManualMainQueue::runTurn() {
  std::deque<Work> turn;
  {
    std::lock_guard lock(mutex_);
    // The batch is swapped out so the work runs without the lock: an item may queue another, which
    // then waits for the next turn.
    turn.swap(items_);
  }
  for (Work& work : turn)
    work();
  return turn.size();
}

std::size_t ManualMainQueue::runAll() {
  std::size_t ran = 0;
  while (std::size_t n = runTurn())
    ran += n;
  return ran;
}

bool ManualMainQueue::turnUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (runTurn() > 0)
      continue;
    std::unique_lock lock(mutex_);
    // At the deadline `done` gets a last look.
    if (!queued_.wait_until(lock, deadline, [this] { return !items_.empty(); }))
      return done();
  }
  return true;
}

std::size_t ManualMainQueue::pending() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

} // namespace zindle::test
