// NotificationScheduling keeps the pending notification requests in line with what
// the application wants: at most one countdown request ("timer") and at most 60
// calendar reminders ("event-<id>"), replaced wholesale whenever the wanted set
// changes. It speaks to a NotificationSchedulingCenter, whose answers may come on
// any thread and late; each continuation moves to the main thread, holds the
// scheduler weakly and is dropped once a newer call of its kind has started.
// Points in time are seconds since 1970 as doubles, so that any date a page can
// send (1e300 included) stays representable.
#pragma once

#include "platform/main_queue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zindle {

inline constexpr const char* kTimerRequestIdentifier = "timer";
inline constexpr const char* kEventRequestPrefix = "event-";
inline constexpr const char* kTimerFinishedText = "타이머가 완료됐어요";
inline constexpr std::size_t kMaxCalendarRequests = 60;

// Where notification requests go: asks for permission, lists, removes and adds
// them. Callbacks may run on any thread.
class NotificationSchedulingCenter {
public:
  virtual ~NotificationSchedulingCenter() = default;

  virtual void authorize(std::function<void(bool granted)> completion) = 0;
  virtual void pendingIdentifiers(std::function<void(std::vector<std::string>)> completion) = 0;
  virtual void remove(const std::vector<std::string>& identifiers) = 0;
  // Shows `title` after `delay` seconds, never sooner than 1 (a delay that is not a
  // number counts as 1).
  virtual void add(const std::string& identifier, const std::string& title, double delay,
                   bool sound) = 0;
};

class NotificationScheduling {
public:
  struct Event {
    std::string id;
    std::string title;
    double date = 0; // seconds since 1970
    bool operator==(const Event&) const = default;
  };

  // `now` is the wall clock in seconds since 1970; `denied` hears that
  // notifications are refused. Made on the main thread, which it then belongs to.
  NotificationScheduling(NotificationSchedulingCenter& center, MainQueue& mainQueue,
                         std::function<double()> now, std::function<void()> denied = nullptr);
  NotificationScheduling(const NotificationScheduling&) = delete;
  NotificationScheduling& operator=(const NotificationScheduling&) = delete;

  // The countdown ends at `date` (none: it was cancelled or has finished). A
  // finished timer without a date leaves the shown notification alone.
  void timer(std::optional<double> date, bool sound, bool completed);
  // The wanted calendar reminders, in any order and of any length.
  void calendar(const std::vector<Event>& events);

  std::uint64_t timerGeneration() const { return timerGeneration_; }
  std::uint64_t calendarGeneration() const { return calendarGeneration_; }
  const std::optional<std::vector<Event>>& calendarEvents() const { return calendarEvents_; }

private:
  void requireMainThread() const;
  // Runs `work` on the main thread while this scheduler lives: at once when already
  // there, else through the main queue.
  void onMain(std::function<void(NotificationScheduling&)> work);
  void addCalendarRequests(std::uint64_t generation);

  NotificationSchedulingCenter& center_;
  MainQueue& mainQueue_;
  std::function<double()> now_;
  std::function<void()> denied_;
  std::uint64_t timerGeneration_ = 0;
  std::uint64_t calendarGeneration_ = 0;
  std::optional<std::vector<Event>> calendarEvents_;
  std::thread::id mainThread_;
  std::shared_ptr<NotificationScheduling> alive_;
};

} // namespace zindle
