// SerialQueue runs work items one at a time, in the order queued, away from the main
// thread, and hands results back through the MainQueue. ThreadSerialQueue is the
// real one: one worker thread per queue, named after the queue's label.
#pragma once

#include "base/work.h"
#include "platform/main_queue.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace zindle {

// What a piece of queued work produced: its value, or the exception it threw.
template <typename T> class Result {
public:
  explicit Result(T value) : value_(std::move(value)) {}
  explicit Result(std::exception_ptr error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  std::exception_ptr error() const { return error_; }
  // The value; rethrows the work's exception when there is none.
  T& value() {
    if (error_)
      std::rethrow_exception(error_);
    return *value_;
  }

private:
  std::optional<T> value_;
  std::exception_ptr error_;
};

class SerialQueue {
public:
  explicit SerialQueue(MainQueue& mainQueue) : mainQueue_(mainQueue) {}
  virtual ~SerialQueue() = default;
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  virtual const std::string& label() const = 0;

  // Runs `work` after everything queued before it. `work` must not throw.
  virtual void async(Work work) = 0;

  // Blocks until everything queued so far has run. Only the quit path waits like
  // this; it must not be called from the queue's own work.
  virtual void drain() = 0;

  // Runs `work` on the queue and then `done` on the main queue with its Result.
  template <typename F, typename Done> void asyncThen(F work, Done done) {
    using T = std::invoke_result_t<F&>;
    static_assert(!std::is_void_v<T>, "work handed back through asyncThen returns a value");
    async([&main = mainQueue_, work = std::move(work), done = std::move(done)]() mutable {
      std::optional<Result<T>> result;
      try {
        result.emplace(work());
      } catch (...) {
        result.emplace(std::current_exception());
      }
      main.async([done = std::move(done), result = std::move(*result)]() mutable {
        done(std::move(result));
      });
    });
  }

protected:
  MainQueue& mainQueue_;
};

// Makes the queue that a label names; the platform decides what kind.
using SerialQueueFactory = std::function<std::unique_ptr<SerialQueue>(const std::string& label)>;

class ThreadSerialQueue final : public SerialQueue {
public:
  ThreadSerialQueue(std::string label, MainQueue& mainQueue);
  // Finishes everything queued, then stops the thread.
  ~ThreadSerialQueue() override;

  const std::string& label() const override { return label_; }
  void async(Work work) override;
  void drain() override;

private:
  void run();

  std::string label_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Work> items_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

} // namespace zindle
