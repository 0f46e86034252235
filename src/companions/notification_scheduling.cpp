/*
 * Turns a wanted countdown or reminder list into requests at the center, in steps that wait for
 * the center's answers. timer() goes from removal to permission to adding; calendar() goes from
 * removal to the list of pending requests, then through addCalendarRequests() to permission and
 * adding. Each answer is put into a shared box before its continuation runs, and the continuation
 * first compares the generation it was made with to the current one and stops if they differ.
 */
#include "companions/notification_scheduling.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zindle {
namespace {

using Continuation = std::function<void(NotificationScheduling&)>;

// A continuation for an answer that may come on any thread: it moves to the main
// thread and runs only while the scheduler is still there.
std::function<void()> continuation(std::weak_ptr<NotificationScheduling> weak, MainQueue& queue,
                                   std::thread::id mainThread, Continuation work) {
  // The weak pointer is locked when the work runs, not when the answer arrives, so a scheduler
  // destroyed while the work sits in the queue is noticed. The queue is held by reference and has
  // to outlive late answers.
  return [weak = std::move(weak), &queue, mainThread, work = std::move(work)]() mutable {
    auto run = [weak, work]() {
      if (const auto self = weak.lock())
        work(*self);
    };
    if (std::this_thread::get_id() == mainThread)
      run();
    else
      queue.async(std::move(run));
  };
}

} // namespace

// alive_ owns nothing, hence the empty deleter: it only gives continuations something that expires
// together with this object.
NotificationScheduling::NotificationScheduling(NotificationSchedulingCenter& center,
                                               MainQueue& mainQueue, std::function<double()> now,
                                               std::function<void()> denied)
    : center_(center), mainQueue_(mainQueue), now_(std::move(now)), denied_(std::move(denied)),
      mainThread_(std::this_thread::get_id()), alive_(this, [](NotificationScheduling*) {}) {}

void NotificationScheduling::requireMainThread() const {
  if (std::this_thread::get_id() != mainThread_) {
    std::fputs("NotificationScheduling used off the main thread\n", stderr);
    std::abort();
  }
}

void NotificationScheduling::timer(std::optional<double> date, bool sound, bool completed) {
  requireMainThread();
  if (!date && completed)
    return;
  // Raised even when this call only cancels, so that a permission answer still on its way cannot
  // add the old countdown.
  const std::uint64_t generation = ++timerGeneration_;
  center_.remove({kTimerRequestIdentifier});
  if (!date || !(*date > now_()))
    return;

  auto granted = std::make_shared<bool>(false);
  auto next =
      continuation(alive_, mainQueue_, mainThread_,
                   [generation, end = *date, sound, granted](NotificationScheduling& self) {
                     if (self.timerGeneration_ != generation)
                       return;
                     // Measured again because the permission answer may take a while: with an end
                     // at 1000, asked at 940 and answered at 970, the delay is 30, not 60.
                     const double delay = end - self.now_();
                     if (!(delay > 0))
                       return;
                     if (*granted)
                       self.center_.add(kTimerRequestIdentifier, kTimerFinishedText, delay, sound);
                     else if (self.denied_)
                       self.denied_();
                   });
  center_.authorize([granted, next = std::move(next)](bool answer) mutable {
    *granted = answer;
    next();
  });
}

void NotificationScheduling::calendar(const std::vector<Event>& events) {
  requireMainThread();
  const double now = now_();
  std::vector<Event> upcoming;
  for (const Event& event : events) {
    if (event.date > now)
      upcoming.push_back(event);
  }
  // The id breaks ties, so reminders with distinct ids give the same list in whatever order they
  // come, and the comparison below can stop early. The cut then keeps the soonest ones.
  std::stable_sort(upcoming.begin(), upcoming.end(), [](const Event& a, const Event& b) {
    return a.date < b.date || (a.date == b.date && a.id < b.id);
  });
  if (upcoming.size() > kMaxCalendarRequests)
    upcoming.resize(kMaxCalendarRequests);
  // Before the first call calendarEvents_ has no value, which differs from an empty list; so even
  // a first call with nothing wanted goes on to clear old requests.
  if (calendarEvents_ && *calendarEvents_ == upcoming)
    return;

  if (calendarEvents_ && !calendarEvents_->empty()) {
    std::vector<std::string> identifiers;
    for (const Event& event : *calendarEvents_)
      identifiers.push_back(kEventRequestPrefix + event.id);
    center_.remove(identifiers);
  }
  calendarEvents_ = std::move(upcoming);
  const std::uint64_t generation = ++calendarGeneration_;

  auto pending = std::make_shared<std::vector<std::string>>();
  auto next = continuation(alive_, mainQueue_, mainThread_,
                           [generation, pending](NotificationScheduling& self) {
                             if (self.calendarGeneration_ != generation)
                               return;
                             // Requests of an earlier run, or of items since deleted, go as well.
                             std::vector<std::string> stale;
                             for (const std::string& identifier : *pending) {
                               // The countdown's request lacks this prefix and stays.
                               if (identifier.starts_with(kEventRequestPrefix))
                                 stale.push_back(identifier);
                             }
                             if (!stale.empty())
                               self.center_.remove(stale);
                             if (self.calendarEvents_->empty())
                               return;
                             self.addCalendarRequests(generation);
                           });
  center_.pendingIdentifiers(
      [pending, next = std::move(next)](std::vector<std::string> identifiers) mutable {
        *pending = std::move(identifiers);
        next();
      });
}

// Takes the generation instead of raising it, so a newer calendar() call stops this second half
// too.
void NotificationScheduling::addCalendarRequests(std::uint64_t generation) {
  auto granted = std::make_shared<bool>(false);
  auto next = continuation(
      alive_, mainQueue_, mainThread_, [generation, granted](NotificationScheduling& self) {
        if (self.calendarGeneration_ != generation)
          return;
        // Time has passed since calendar() filtered the list, so what came due meanwhile is
        // dropped; if nothing is left, a refusal is not reported either.
        const double now = self.now_();
        std::vector<Event> due;
        for (const Event& event : *self.calendarEvents_) {
          if (event.date > now)
            due.push_back(event);
        }
        if (due.empty())
          return;
        if (!*granted) {
          if (self.denied_)
            self.denied_();
          return;
        }
        for (const Event& event : due)
          self.center_.add(kEventRequestPrefix + event.id, event.title, event.date - now, true);
      });
  center_.authorize([granted, next = std::move(next)](bool answer) mutable {
    *granted = answer;
    next();
  });
}

} // namespace zindle
