// MainQueue is the main thread's queue of work items. Items run one after another in
// the order they were queued, each in a turn of the main loop after the one that
// queued it, so "run this next turn" keeps its order against everything else queued.
// Any thread may queue; items always run on the main thread.
#pragma once

#include "base/work.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace zindle {

class MainQueue {
public:
  virtual ~MainQueue() = default;

  virtual void async(Work work) = 0;

  // Runs `work` on the main thread and waits until it has run: the one hop from a
  // worker back to the main thread that blocks. Once the quit drain has begun the
  // main thread waits on the workers, so this refuses at once (false, `work` never
  // runs), also for a caller already waiting. Never call it on the main thread.
  virtual bool sync(std::function<void()> work);

  // Turns the main loop, on the main thread, until `done` holds, so that events keep
  // arriving while the caller waits on a worker. False, without waiting, where the
  // queue cannot turn a loop of its own (the tests' manual queues).
  virtual bool runUntil(const std::function<bool()>& done);
  // Has a runUntil on the main thread look at its `done` again: for a condition that
  // another thread makes true without queueing work. Any thread may call it.
  virtual void wake() {}

  // The main thread is about to wait for the workers.
  void beginQuitDrain();
  bool draining() const { return draining_.load(); }

private:
  std::mutex syncMutex_;
  std::condition_variable syncDone_;
  std::atomic<bool> draining_{false};
};

} // namespace zindle
