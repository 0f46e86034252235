// What the stored calendar asks of the reminders, worked out from the state document
// alone: the reminders to schedule, and the items that have come due. An item counts
// when it is an object with a text "id", a number "due" (milliseconds since 1970)
// and a "reminder" that is a whole number of 0 or more; anything else is passed
// over.
#pragma once

#include "base/json.h"
#include "companions/notification_scheduling.h"

#include <set>
#include <string>
#include <vector>

namespace zindle {

inline constexpr const char* kUntitledEventText = "일정 알림";

struct DueReminder {
  std::string id;
  std::string title;
};

// Every reminder that is on, whatever its time and "fired".
std::vector<NotificationScheduling::Event> calendarReminders(const Json& state);
// The reminders due at `nowMs` or within the day before it, not marked "fired" and
// not among `alerted`, in the calendar's order.
std::vector<DueReminder> dueReminders(const Json& state, double nowMs,
                                      const std::set<std::string>& alerted);

} // namespace zindle
