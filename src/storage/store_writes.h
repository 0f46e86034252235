// StoreWrites takes the store's disk writes off the main thread. Each write the
// vault is handed (seal, write, sync, rename) while a Background scope lives runs
// on the storage queue while the main loop keeps turning, so a slow disk never
// freezes the panel; the write's
// caller continues, and adopts what it wrote, only once the write has ended, so
// memory still follows the disk and a failed write changes neither.
//
// While a write is in flight the caller's change is still on the stack: nothing
// else may change the store until it is done. Work that changes the store waits
// with whenIdle and runs, in order, once the last write has ended; a write begun
// regardless is refused with kStoreBusyText rather than lose the change in flight.
// Main thread only, but for the write itself.
#pragma once

#include "base/work.h"
#include "platform/main_queue.h"
#include "platform/serial_queue.h"

#include <deque>
#include <functional>
#include <memory>
#include <thread>

namespace zindle {

inline constexpr const char* kStoreBusyText = "다른 내용을 저장하는 중이에요. 잠시 후 다시 시도해주세요.";

class StoreWrites {
public:
  StoreWrites(MainQueue& main, SerialQueue& io);
  ~StoreWrites();
  StoreWrites(const StoreWrites&) = delete;
  StoreWrites& operator=(const StoreWrites&) = delete;

  // Marks a stretch of the main thread whose writes may wait in a turning loop:
  // one whose callers stay alive whatever the loop runs meanwhile.
  class Background {
  public:
    explicit Background(StoreWrites* writes) : writes_(writes) {
      if (writes_)
        ++writes_->background_;
    }
    ~Background() {
      if (writes_)
        --writes_->background_;
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

  private:
    StoreWrites* writes_;
  };

  // Runs `write`: inside a Background scope on the storage queue, turning the main
  // loop until it has run, and rethrows what it threw. Elsewhere, off the main
  // thread and during the quit's drain it runs in place; where the main queue turns
  // no loop, the storage queue is drained instead.
  void run(const std::function<void()>& write);

  // Whether a write is in flight: a change of the store is on the stack below.
  bool writing() const { return depth_ > 0; }
  // Whether work given to whenIdle now would wait.
  bool busy() const { return writing() || !waiting_.empty(); }

  // Runs `work` now when no write is in flight, else after the last one has ended,
  // behind what waits already.
  void whenIdle(Work work);

private:
  void runWaiting();

  MainQueue& main_;
  SerialQueue& io_;
  std::thread::id mainThread_;
  int depth_ = 0;
  int background_ = 0;
  std::deque<Work> waiting_;
  // Tells queued main-thread items that this is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zindle
