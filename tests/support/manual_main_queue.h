// A main queue that runs its items only when the test says so, on the test's thread.
// Any thread may queue, as with the real one.
#pragma once

#include "platform/main_queue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace zindle::test {

class ManualMainQueue : public MainQueue {
public:
  void async(Work work) override;
  // The storage queue's work runs on the test's thread, which is the main thread.
  bool sync(std::function<void()> work) override;

  // Runs the items queued before the call (one turn); returns how many ran.
  std::size_t runTurn();
  // Runs turns until nothing is left; returns how many items ran.
  std::size_t runAll();
  std::size_t pending() const;
  // Runs turns until `done` holds, waiting for items that other threads queue;
  // false when `limit` passes first.
  bool turnUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Work> items_;
};

} // namespace zindle::test
