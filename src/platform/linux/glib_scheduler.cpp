#include "platform/linux/glib_scheduler.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace zindle {

struct GLibScheduler::TimerState {
  GLibScheduler* scheduler;
  std::function<void()> action;
  TimerMode mode;
  bool repeats;
  guint source = 0;
  bool valid = true;
  bool deferred = false;
};

namespace {

using StatePtr = std::shared_ptr<GLibScheduler::TimerState>;

class GLibTimer final : public Timer {
public:
  explicit GLibTimer(StatePtr state) : state_(std::move(state)) {}
  ~GLibTimer() override { invalidate(); }

  void invalidate() override {
    if (!state_->valid)
      return;
    state_->valid = false;
    if (state_->source != 0)
      g_source_remove(state_->source);
    state_->source = 0;
  }
  bool isValid() const override { return state_->valid; }

private:
  StatePtr state_;
};

guint milliseconds(Duration interval) {
  double seconds = interval.count();
  if (!(seconds >= Scheduler::kMinimumInterval.count())) // also catches NaN
    seconds = Scheduler::kMinimumInterval.count();
  const double ms = std::ceil(seconds * 1000.0);
  return ms >= static_cast<double>(G_MAXUINT) ? G_MAXUINT : static_cast<guint>(ms);
}

} // namespace

GLibScheduler::~GLibScheduler() {
  if (deferredSource_ != 0)
    g_source_remove(deferredSource_);
}

std::unique_ptr<Timer> GLibScheduler::scheduleTimer(Duration interval, bool repeats, TimerMode mode,
                                                    std::function<void()> action) {
  auto state = std::make_shared<TimerState>();
  state->scheduler = this;
  state->action = std::move(action);
  state->mode = mode;
  state->repeats = repeats;
  state->source =
      g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds(interval), onTimeout, new StatePtr(state),
                         [](gpointer data) { delete static_cast<StatePtr*>(data); });
  return std::make_unique<GLibTimer>(std::move(state));
}

int GLibScheduler::onTimeout(void* data) {
  // A copy, so the state outlives an action that destroys its own timer.
  const StatePtr state = *static_cast<StatePtr*>(data);
  if (!state->valid)
    return G_SOURCE_REMOVE;
  if (!state->repeats)
    state->source = 0; // this source ends with this call either way

  GLibScheduler& scheduler = *state->scheduler;
  if (state->mode == TimerMode::defaultMode && scheduler.modalRunning()) {
    if (!state->deferred) {
      state->deferred = true;
      scheduler.deferred_.push_back(state);
    }
    return state->repeats ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }

  state->deferred = false; // fired on time after all; the pass after the modal skips it
  if (!state->repeats)
    state->valid = false;
  if (state->action)
    state->action();
  return state->repeats && state->valid ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void GLibScheduler::beginModal() {
  ++modalDepth_;
}

void GLibScheduler::endModal() {
  if (modalDepth_ == 0)
    return;
  if (--modalDepth_ > 0 || deferred_.empty() || deferredSource_ != 0)
    return;
  // In a later turn, as a run loop back in its default mode would fire them.
  deferredSource_ = g_idle_add_full(G_PRIORITY_DEFAULT, onModalEnded, this, nullptr);
}

int GLibScheduler::onModalEnded(void* data) {
  auto* scheduler = static_cast<GLibScheduler*>(data);
  scheduler->deferredSource_ = 0;
  scheduler->fireDeferred();
  return G_SOURCE_REMOVE;
}

void GLibScheduler::fireDeferred() {
  while (!modalRunning() && !deferred_.empty()) {
    const StatePtr state = deferred_.front().lock();
    deferred_.erase(deferred_.begin());
    if (!state || !state->valid || !state->deferred)
      continue;
    state->deferred = false;
    if (!state->repeats)
      state->valid = false;
    if (state->action)
      state->action();
  }
}

} // namespace zindle
