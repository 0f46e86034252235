// StoreWrites is the main thread's serial queue of store changes. Work that changes
// the store is given to `queue`: it runs at once when no write is in flight and
// nothing waits, else in order in a later turn of the main queue; work taken from
// the queue simply runs, and never asks to wait again.
//
// A change starts at most one write. Its disk part (seal, write, sync, rename) runs
// on the storage queue while the main loop keeps turning, and its landing (the
// adoption of what was written, the steps after the commit, the publication, the
// reply) on the main thread, in a turn of its own. The store adopts a document only
// in the landing, so memory follows the disk and a failed write changes neither.
// The next waiting work starts once the landing, and whatever it went on to, has
// returned without a write in flight. Nothing here turns the main loop.
//
// Without a storage queue (tests, tools) and once the quit drain has begun, the
// disk part runs in place and lands at once. Main thread only, but for disk parts.
#pragma once

#include "base/work.h"
#include "platform/main_queue.h"
#include "platform/serial_queue.h"

#include <deque>
#include <exception>
#include <functional>
#include <memory>

namespace zindle {

inline constexpr const char* kStoreBusyText =
    "다른 내용을 저장하는 중이에요. 잠시 후 다시 시도해주세요.";

// Told once how a store change ended: with what it threw, or null.
using StoreDone = std::function<void(std::exception_ptr error)>;

class StoreWrites {
public:
  // Disk parts run in place.
  StoreWrites() = default;
  // Disk parts run on `io`; their landings and the waiting work come back through `main`.
  StoreWrites(MainQueue& main, SerialQueue& io);
  ~StoreWrites();
  StoreWrites(const StoreWrites&) = delete;
  StoreWrites& operator=(const StoreWrites&) = delete;

  // Runs `work` now when no write is in flight and nothing waits, else in a later
  // turn of the main queue, behind what waits already.
  void queue(Work work);

  // Starts a write: `disk` on the storage queue, then `landing` on the main thread
  // with what `disk` threw, or null. Only work that holds the store (work the queue
  // runs, or a landing) starts one, one at a time: a write begun while another is
  // in flight is refused with kStoreBusyText, computed as it was from the document
  // the other is about to replace.
  using Landing = std::function<void(std::exception_ptr error)>;
  void write(Work disk, Landing landing);

  // Whether a write is in flight: its landing has not run yet.
  bool writing() const { return writing_; }
  // Whether work given to `queue` now would wait.
  bool busy() const { return writing_ || !waiting_.empty(); }

private:
  struct Flight;
  void land(const std::shared_ptr<Flight>& flight);
  // Has the next waiting work run in a turn of its own, once no write is in flight.
  void scheduleWaiting();
  void runWaiting();

  MainQueue* main_ = nullptr;
  SerialQueue* io_ = nullptr;
  bool writing_ = false;
  bool scheduled_ = false;
  std::deque<Work> waiting_;
  // Tells queued main-thread items that this is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zindle
