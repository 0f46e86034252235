#include "storage/store_writes.h"

#include "base/failure.h"

namespace zindle {

struct StoreWrites::Flight {
  Work disk;
  Landing landing;
  std::exception_ptr error;
};

StoreWrites::StoreWrites(MainQueue& main, SerialQueue& io) : main_(&main), io_(&io) {}

StoreWrites::~StoreWrites() {
  *alive_ = false;
}

void StoreWrites::queue(Work work) {
  if (!work)
    return;
  if (!busy())
    return work();
  waiting_.push_back(std::move(work));
}

void StoreWrites::write(Work disk, Landing landing) {
  if (writing_)
    throw userFailure(kStoreBusyText);
  auto flight = std::make_shared<Flight>(Flight{std::move(disk), std::move(landing), nullptr});
  writing_ = true;
  // Once the quit drain has begun the main thread waits on the storage queue: a
  // landing sent back from there would never run.
  if (!io_ || main_->draining()) {
    try {
      flight->disk();
    } catch (...) {
      flight->error = std::current_exception();
    }
    flight->disk = Work();
    return land(flight);
  }
  io_->async([flight = std::move(flight), &main = *main_, alive = alive_, this]() mutable {
    try {
      flight->disk();
    } catch (...) {
      flight->error = std::current_exception();
    }
    // What the disk part owned (plain text, keys) goes here, as soon as it is done.
    flight->disk = Work();
    // Only the main thread holds the flight from here, so its landing is released
    // there too.
    main.async([flight = std::move(flight), alive = std::move(alive), this] {
      if (*alive)
        land(flight);
    });
  });
}

void StoreWrites::land(const std::shared_ptr<Flight>& flight) {
  writing_ = false;
  // Scheduled first: should the landing go on into a modal loop, what waits still
  // runs inside it rather than after it.
  scheduleWaiting();
  const Landing landing = std::move(flight->landing);
  landing(flight->error);
}

void StoreWrites::scheduleWaiting() {
  if (scheduled_ || writing_ || waiting_.empty())
    return;
  if (!main_) {
    // Without a main queue nothing lands later: what waits runs now, in order.
    while (!writing_ && !waiting_.empty()) {
      Work work = std::move(waiting_.front());
      waiting_.pop_front();
      work();
    }
    return;
  }
  scheduled_ = true;
  main_->async([this, alive = alive_] {
    if (!*alive)
      return;
    scheduled_ = false;
    runWaiting();
  });
}

void StoreWrites::runWaiting() {
  if (writing_ || waiting_.empty())
    return;
  Work work = std::move(waiting_.front());
  waiting_.pop_front();
  // Each piece of work gets a turn of its own: the next is scheduled before this one
  // runs, and finds the queue busy again if this one starts a write.
  scheduleWaiting();
  work();
}

} // namespace zindle
