#include "storage/store_writes.h"

#include "base/failure.h"

#include <atomic>
#include <exception>

namespace zindle {

StoreWrites::StoreWrites(MainQueue& main, SerialQueue& io)
    : main_(main), io_(io), mainThread_(std::this_thread::get_id()) {}

StoreWrites::~StoreWrites() {
  *alive_ = false;
}

void StoreWrites::run(const std::function<void()>& write) {
  if (std::this_thread::get_id() != mainThread_)
    return write();
  // A second change that reached the disk while the first waits for its write was
  // computed from the document the first is about to replace: saving it would
  // lose the first.
  if (writing())
    throw userFailure(kStoreBusyText);
  if (background_ == 0 || main_.draining())
    return write();

  struct Flight {
    std::atomic<bool> ended = false;
    std::exception_ptr error;
  };
  auto flight = std::make_shared<Flight>();
  ++depth_;
  struct Landing {
    StoreWrites& writes;
    ~Landing() {
      --writes.depth_;
      if (!writes.writing() && !writes.waiting_.empty())
        writes.main_.async([&writes = writes, alive = writes.alive_] {
          if (*alive)
            writes.runWaiting();
        });
    }
  } landing{*this};
  // `write` lives on this frame, which waits for it below.
  io_.async([flight, &write, &main = main_] {
    try {
      write();
    } catch (...) {
      flight->error = std::current_exception();
    }
    flight->ended = true;
    // Wakes the loop below.
    main.async([] {});
  });
  // A main queue that turns no loop of its own leaves the wait to the queue.
  if (!main_.runUntil([&] { return flight->ended.load(); }))
    io_.drain();
  if (flight->error)
    std::rethrow_exception(flight->error);
}

void StoreWrites::whenIdle(Work work) {
  if (!work)
    return;
  if (!writing() && waiting_.empty())
    return work();
  waiting_.push_back(std::move(work));
}

void StoreWrites::runWaiting() {
  // Each piece of work may write in turn; what it leaves waiting runs after it.
  while (!writing() && !waiting_.empty()) {
    Work work = std::move(waiting_.front());
    waiting_.pop_front();
    work();
  }
}

} // namespace zindle
