/*
 * Runs queued work on the default main context through a GSource of its own. async appends under
 * the mutex and wakes the context, which learns from ready whether to call dispatch; that runs the
 * items in order with the mutex released.
 */
#include "platform/linux/glib_main_queue.h"

#include <glib.h>

namespace zindle {

struct GLibMainQueue::Source {
  // Must stay the first member: GLib's GSource pointer is cast straight to Source.
  GSource base;
  GLibMainQueue* queue;

  static gboolean prepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return reinterpret_cast<Source*>(source)->queue->ready();
  }
  static gboolean check(GSource* source) {
    return reinterpret_cast<Source*>(source)->queue->ready();
  }
  static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
    reinterpret_cast<Source*>(source)->queue->dispatch();
    return G_SOURCE_CONTINUE;
  }
};

GLibMainQueue::GLibMainQueue() {
  static GSourceFuncs funcs = {Source::prepare, Source::check, Source::dispatch,
                               nullptr,         nullptr,       nullptr};
  source_ = g_source_new(&funcs, sizeof(Source));
  reinterpret_cast<Source*>(source_)->queue = this;
  g_source_set_name(source_, "zindle main queue");
  // Lets work that calls runUntil have further items dispatched in the nested turn; GLib otherwise
  // blocks a source during its own dispatch.
  g_source_set_can_recurse(source_, TRUE);
  g_source_attach(source_, nullptr);
}

GLibMainQueue::~GLibMainQueue() {
  g_source_destroy(source_);
  g_source_unref(source_);
}

void GLibMainQueue::async(Work work) {
  if (!work)
    return;
  {
    std::lock_guard lock(mutex_);
    items_.push_back({nextSequence_++, std::move(work)});
  }
  g_main_context_wakeup(g_source_get_context(source_));
}

bool GLibMainQueue::runUntil(const std::function<bool()>& done) {
  // A nested turn of the default context, as a modal dialog's loop would take.
  while (!done())
    g_main_context_iteration(nullptr, TRUE);
  return true;
}

void GLibMainQueue::wake() {
  g_main_context_wakeup(g_source_get_context(source_));
}

bool GLibMainQueue::ready() {
  std::lock_guard lock(mutex_);
  return !items_.empty();
}

void GLibMainQueue::dispatch() {
  std::uint64_t end;
  {
    std::lock_guard lock(mutex_);
    // Work queued from here on waits for a later dispatch: with items 5 and 6 queued, end is 7,
    // and a new item numbered 7 stays.
    end = nextSequence_;
  }
  for (;;) {
    Work work;
    {
      std::lock_guard lock(mutex_);
      if (items_.empty() || items_.front().sequence >= end)
        return;
      work = std::move(items_.front().work);
      // Popped before it runs, so a nested dispatch cannot run it twice.
      items_.pop_front();
    }
    work();
  }
}

} // namespace zindle
