#include "platform/main_queue.h"

#include <memory>

namespace zindle {

bool MainQueue::runUntil(const std::function<bool()>& done) {
  return done();
}

bool MainQueue::sync(std::function<void()> work) {
  struct Hop {
    bool started = false;
    bool done = false;
    bool abandoned = false;
  };
  auto hop = std::make_shared<Hop>();
  std::unique_lock lock(syncMutex_);
  if (draining_.load())
    return false;
  async([this, hop, work = std::move(work)] {
    {
      std::lock_guard guard(syncMutex_);
      if (hop->abandoned)
        return;
      hop->started = true;
    }
    work();
    std::lock_guard guard(syncMutex_);
    hop->done = true;
    syncDone_.notify_all();
  });
  // A drain that begins before the item started leaves it unrun; one that began
  // inside it cannot happen, the main thread being busy with it.
  syncDone_.wait(lock, [&] { return hop->done || (draining_.load() && !hop->started); });
  if (hop->done)
    return true;
  hop->abandoned = true;
  return false;
}

void MainQueue::beginQuitDrain() {
  std::lock_guard guard(syncMutex_);
  draining_.store(true);
  syncDone_.notify_all();
}

} // namespace zindle
