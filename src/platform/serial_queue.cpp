/*
 * The worker thread and its callers share a list of work and two flags, all guarded by one mutex.
 * Queuing appends an item and wakes the worker, which takes the oldest, runs it with the mutex
 * released and signals when nothing is left. Destruction raises the stopping flag and joins, and
 * the worker leaves its loop once the list is empty.
 */
#include "platform/serial_queue.h"

#include <pthread.h>
#include <stdexcept>

namespace zindle {

ThreadSerialQueue::ThreadSerialQueue(std::string label, MainQueue& mainQueue)
    : SerialQueue(mainQueue), label_(std::move(label)) {
  thread_ = std::thread([this] { run(); });
}

ThreadSerialQueue::~ThreadSerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void ThreadSerialQueue::async(Work work) {
  if (!work)
    return;
  {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void ThreadSerialQueue::drain() {
  if (std::this_thread::get_id() == thread_.get_id())
    throw std::logic_error("a serial queue cannot wait for itself");
  std::unique_lock lock(mutex_);
  // An empty list is not enough: the item being run has already been taken off it.
  idle_.wait(lock, [this] { return items_.empty() && !running_; });
}

void ThreadSerialQueue::run() {
  // Thread names hold 15 bytes: drop leading components of the label until it fits
  // ("local.tindlebox.storage" becomes "storage").
  std::string name = label_;
  while (name.size() > 15 && name.find('.') != std::string::npos)
    name.erase(0, name.find('.') + 1);
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());

  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !items_.empty(); });
    if (items_.empty())
      return; // stopping, and everything queued has run
    Work work = std::move(items_.front());
    items_.pop_front();
    running_ = true;
    lock.unlock();
    work();
    // Destroys the captures while the mutex is free and running_ still holds, so their destructors
    // may queue more work and drain waits for them too.
    work = Work();
    lock.lock();
    running_ = false;
    if (items_.empty())
      idle_.notify_all();
  }
}

} // namespace zindle
