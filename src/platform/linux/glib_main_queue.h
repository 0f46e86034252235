// The main queue on the GLib main loop: one GSource on the default main context
// holds a FIFO of work items. Each dispatch runs the items that were queued before
// it began, so an item queued while another runs waits for the next turn. The source
// may recurse, so items keep running inside a modal dialog's nested loop.
#pragma once

#include "platform/main_queue.h"

#include <cstdint>
#include <deque>
#include <mutex>

typedef struct _GSource GSource;

namespace zindle {

class GLibMainQueue final : public MainQueue {
public:
  GLibMainQueue();
  // Drops what has not run yet.
  ~GLibMainQueue() override;
  GLibMainQueue(const GLibMainQueue&) = delete;
  GLibMainQueue& operator=(const GLibMainQueue&) = delete;

  void async(Work work) override;
  bool runUntil(const std::function<bool()>& done) override;
  void wake() override;

private:
  struct Source;
  struct Item {
    std::uint64_t sequence;
    Work work;
  };

  bool ready();
  void dispatch();

  std::mutex mutex_;
  std::deque<Item> items_;
  std::uint64_t nextSequence_ = 0;
  GSource* source_ = nullptr;
};

} // namespace zindle
