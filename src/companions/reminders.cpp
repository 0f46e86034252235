// The countdown timer and the calendar reminders of the page: system notifications
// through the application's notification center, a check once a second for what
// has come due while Zindle runs, and the center's questions when a notification
// shows or is clicked.
#include "companions/reminders.h"

#include "app/app_delegate.h"

#include <cmath>
#include <cstdint>

namespace zindle {
namespace {

constexpr const char* kTimerDeadlineDefault = "timerDeadline";
constexpr const char* kNotificationsOffNotice =
    "시스템 알림이 꺼져 있어요. 앱이 실행 중이면 플로팅 버튼으로 알려드려요.";
constexpr double kDueWindowMs = 86'400'000;
constexpr Duration kAlertInterval{1.0};

// A reminder is on when "reminder" is a whole number of 0 or more; a Boolean, a
// fraction or a negative number is off.
bool reminderOn(const Json& item) {
  const Json* reminder = member(item, "reminder");
  if (!reminder || !reminder->is_number())
    return false;
  if (reminder->is_number_unsigned())
    return true;
  if (reminder->is_number_integer())
    return reminder->get<std::int64_t>() >= 0;
  const double value = reminder->get<double>();
  return std::isfinite(value) && value >= 0 && value <= 9.2e18 && std::floor(value) == value;
}

std::string titleOf(const Json& item) {
  return stringMember(item, "title").value_or(kUntitledEventText);
}

const Json* calendarItems(const Json& state) {
  const Json* content = objectMember(state, "privateContent");
  return content ? arrayMember(*content, "calendar") : nullptr;
}

} // namespace

std::vector<NotificationScheduling::Event> calendarReminders(const Json& state) {
  std::vector<NotificationScheduling::Event> events;
  const Json* items = calendarItems(state);
  if (!items)
    return events;
  for (const Json& item : *items) {
    if (!item.is_object() || !reminderOn(item))
      continue;
    const auto id = stringMember(item, "id");
    const auto due = finiteNumber(item, "due");
    if (id && due)
      events.push_back({*id, titleOf(item), *due / 1000});
  }
  return events;
}

std::vector<DueReminder> dueReminders(const Json& state, double nowMs,
                                      const std::set<std::string>& alerted) {
  std::vector<DueReminder> due;
  std::set<std::string> taken; // an id repeated in the list alerts once
  const Json* items = calendarItems(state);
  if (!items)
    return due;
  for (const Json& item : *items) {
    if (!item.is_object())
      continue;
    const auto id = stringMember(item, "id");
    const auto at = finiteNumber(item, "due");
    if (!id || !at || !(*at <= nowMs) || !(nowMs - *at < kDueWindowMs) || !reminderOn(item))
      continue;
    if (const Json* fired = member(item, "fired");
        fired && fired->is_boolean() && fired->get<bool>())
      continue;
    if (alerted.contains(*id) || !taken.insert(*id).second)
      continue;
    due.push_back({*id, titleOf(item)});
  }
  return due;
}

void AppDelegate::makeNotificationCenter() {
  if (companions_.notificationCenter)
    return;
  companions_.notificationCenter = std::make_unique<SystemNotificationSchedulingCenter>(
      platform_.notifications, platform_.clock, platform_.scheduler, platform_.mainQueue);
  companions_.notificationCenter->setDelegate(this);
}

NotificationScheduling& AppDelegate::notificationScheduling() {
  if (!companions_.notificationScheduling) {
    makeNotificationCenter();
    Clock& clock = platform_.clock;
    companions_.notificationScheduling = std::make_unique<NotificationScheduling>(
        *companions_.notificationCenter, platform_.mainQueue,
        [&clock] { return epochSeconds(clock.now()); },
        [weak = weakSelf()] {
          if (const auto self = weak.lock())
            self->jsEvent("quovin-notice", kNotificationsOffNotice);
        });
  }
  return *companions_.notificationScheduling;
}

void AppDelegate::restoreTimer() {
  companions_.timerDeadline = platform_.defaults.number(kTimerDeadlineDefault);
  const Json* content = objectMember(state(), "privateContent");
  const Json* timer = content ? objectMember(*content, "timer") : nullptr;
  companions_.timerSoundEnabled = timer && boolMember(*timer, "sound");
  companions_.timerInAppSoundReady = false;
  // Pending notifications end with the process, so a countdown still running is
  // asked for again.
  if (const auto& deadline = companions_.timerDeadline) {
    const double end = *deadline / 1000;
    if (end > epochSeconds(platform_.clock.now()))
      notificationScheduling().timer(end, companions_.timerSoundEnabled, false);
  }
  scheduleCalendar();
}

void AppDelegate::startAlertTimer() {
  // Default mode: the check waits while a menu or dialog is up.
  companions_.alertTimer = platform_.scheduler.scheduleTimer(
      kAlertInterval, true, TimerMode::defaultMode, [weak = weakSelf()] {
        if (const auto self = weak.lock())
          self->checkDue();
      });
}

void AppDelegate::checkDue() {
  const double now = epochSeconds(platform_.clock.now()) * 1000;

  if (companions_.timerDeadline && now >= *companions_.timerDeadline) {
    companions_.timerDeadline.reset();
    platform_.defaults.remove(kTimerDeadlineDefault);
    if (shell_.orb)
      shell_.orb->setPending(true);
    jsEvent("quovin-native-alert", kTimerFinishedText);
  }

  for (const DueReminder& reminder : dueReminders(state(), now, companions_.fired)) {
    companions_.fired.insert(reminder.id);
    if (shell_.orb)
      shell_.orb->setPending(true);
    jsEvent("quovin-native-alert", reminder.title);
  }
}

void AppDelegate::scheduleCalendar() {
  notificationScheduling().calendar(store_.cards ? calendarReminders(state())
                                                 : std::vector<NotificationScheduling::Event>{});
}

bool AppDelegate::willPresent(const std::string& identifier) {
  if (shell_.orb)
    shell_.orb->setPending(true);
  if (identifier != kTimerRequestIdentifier)
    return true;
  // While the page is in front and plays the timer's sound, the notification is
  // silent.
  const PanelWindow* window = shell_.window.get();
  const bool pagePlays = companions_.timerInAppSoundReady && platform_.application.isActive() &&
                         window && window->isVisible() && !window->isMiniaturized();
  return companions_.timerSoundEnabled && !pagePlays;
}

void AppDelegate::didReceive(const std::string&) {
  platform_.mainQueue.async([weak = weakSelf()] {
    if (const auto self = weak.lock())
      self->showInfo();
  });
}

} // namespace zindle
