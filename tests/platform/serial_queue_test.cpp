#include "platform/serial_queue.h"

#include "base/failure.h"
#include "support/manual_main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>

namespace zindle::serial_queue_test {
namespace {

using namespace std::chrono_literals;

// Runs the main queue on this thread until `done` holds or ten seconds pass.
template <typename Predicate> bool runMainUntil(test::ManualMainQueue& main, Predicate done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    if (main.runTurn() == 0)
      std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(ThreadSerialQueue, RunsOneAtATimeOffTheMainThreadAndAnswersOnItInOrder) {
  test::ManualMainQueue main;
  ThreadSerialQueue queue("local.tindlebox.storage", main);
  const auto mainThread = std::this_thread::get_id();

  constexpr int kCount = 200;
  std::atomic<int> inFlight{0};
  std::atomic<bool> overlapped{false};
  std::set<std::thread::id> workThreads;
  std::mutex workThreadsMutex;
  std::vector<int> answered;
  std::vector<std::string> errors;
  bool answeredOffMain = false;

  for (int i = 0; i < kCount; ++i) {
    queue.asyncThen(
        [&, i] {
          if (inFlight.fetch_add(1) != 0)
            overlapped = true;
          {
            std::lock_guard lock(workThreadsMutex);
            workThreads.insert(std::this_thread::get_id());
          }
          inFlight.fetch_sub(1);
          if (i % 50 == 7)
            throw Failure("Test", 1, "failed " + std::to_string(i));
          return std::make_unique<int>(i); // results may be move-only
        },
        [&, i](Result<std::unique_ptr<int>> result) {
          answeredOffMain |= std::this_thread::get_id() != mainThread;
          if (result.ok()) {
            answered.push_back(*result.value());
          } else {
            answered.push_back(i);
            errors.push_back(errorText(result.error()));
          }
        });
  }
  ASSERT_TRUE(runMainUntil(main, [&] { return answered.size() == kCount; }));

  for (int i = 0; i < kCount; ++i)
    ASSERT_EQ(answered[i], i);
  EXPECT_EQ(errors,
            (std::vector<std::string>{"failed 7", "failed 57", "failed 107", "failed 157"}));
  EXPECT_FALSE(answeredOffMain);
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(workThreads.size(), 1u);
  EXPECT_NE(*workThreads.begin(), mainThread);
}

TEST(ThreadSerialQueue, DrainAndDestructionWaitForQueuedWork) {
  test::ManualMainQueue main;
  std::atomic<int> done{0};
  {
    ThreadSerialQueue queue("drain", main);
    for (int i = 0; i < 5; ++i)
      queue.async([&] {
        std::this_thread::sleep_for(5ms);
        ++done;
      });
    queue.drain();
    EXPECT_EQ(done.load(), 5);

    for (int i = 0; i < 5; ++i)
      queue.async([&] {
        std::this_thread::sleep_for(5ms);
        ++done;
      });
  }
  EXPECT_EQ(done.load(), 10);
}

} // namespace
} // namespace zindle::serial_queue_test
