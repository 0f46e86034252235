#include "support/manual_main_queue.h"

namespace zindle::test {

void ManualMainQueue::async(Work work) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(work));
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

std::size_t ManualMainQueue::pending() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

} // namespace zindle::test
