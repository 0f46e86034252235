// MainQueue is the main thread's queue of work items. Items run one after another in
// the order they were queued, each in a turn of the main loop after the one that
// queued it, so "run this next turn" keeps its order against everything else queued.
// Any thread may queue; items always run on the main thread.
#pragma once

#include "base/work.h"

namespace zindle {

class MainQueue {
public:
  virtual ~MainQueue() = default;

  virtual void async(Work work) = 0;
};

} // namespace zindle
