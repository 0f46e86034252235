// The blocking hop from a worker to the main thread: it runs there, and once the
// quit drain has begun it gives up at once, so a main thread that waits on the
// worker never deadlocks against it.
#include "platform/main_queue.h"
#include "platform/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace zindle::main_queue_sync_test {
namespace {

// A main queue whose items the test's thread runs by hand, without a loop.
class HandQueue : public MainQueue {
public:
  void async(Work work) override {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(work));
  }
  // Waits for an item and runs it.
  void runOne() {
    Work work;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (!items_.empty()) {
          work = std::move(items_.front());
          items_.pop_front();
          break;
        }
      }
      std::this_thread::yield();
    }
    work();
  }
  std::size_t pending() {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

private:
  std::mutex mutex_;
  std::deque<Work> items_;
};

TEST(MainQueueSync, RunsOnTheMainThreadAndGivesUpOnceTheDrainBegan) {
  HandQueue main;
  ThreadSerialQueue io("sync", main);
  const auto mainThread = std::this_thread::get_id();

  std::atomic<int> answered{-1};
  std::thread::id ranOn;
  io.async([&] { answered = main.sync([&] { ranOn = std::this_thread::get_id(); }) ? 1 : 0; });
  main.runOne();
  io.drain();
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(ranOn, mainThread);

  // A worker waits on the main thread while the main thread quits and waits on it.
  std::atomic<bool> ran{false};
  answered = -1;
  io.async([&] { answered = main.sync([&] { ran = true; }) ? 1 : 0; });
  while (main.pending() == 0)
    std::this_thread::yield();
  main.beginQuitDrain();
  io.drain();
  EXPECT_EQ(answered, 0);
  main.runOne(); // the abandoned hop, run late, does nothing
  EXPECT_FALSE(ran);

  // After the drain began, a hop is refused without being queued.
  io.async([&] { answered = main.sync([&] { ran = true; }) ? 1 : 0; });
  io.drain();
  EXPECT_EQ(answered, 0);
  EXPECT_EQ(main.pending(), 0u);
}

} // namespace
} // namespace zindle::main_queue_sync_test
