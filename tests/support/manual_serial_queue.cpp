/*
 * Runs items oldest first, including those that an item adds while it runs, and counts them.
 */
#include "support/manual_serial_queue.h"

namespace zindle::test {

ManualSerialQueue::~ManualSerialQueue() = default;

std::size_t ManualSerialQueue::runAll() {
  std::size_t ran = 0;
  while (!items_.empty()) {
    Work work = std::move(items_.front());
    items_.pop_front();
    work();
    ++ran;
  }
  return ran;
}

} // namespace zindle::test
