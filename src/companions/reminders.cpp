// The countdown timer and the calendar reminders of the page: system notifications
// through the application's notification center, a check once a second for what
// has come due while Zindle runs, and the center's questions when a notification
// shows or is clicked.
#include "companions/reminders.h"

#include "companions/companions_controller.h"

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
  // Tested before the signed case, so a value too large for int64_t is not converted to it.
  if (reminder->is_number_unsigned())
    return true;
  if (reminder->is_number_integer())
    return reminder->get<std::int64_t>() >= 0;
  const double value = reminder->get<double>();
  // 30.0 counts as whole, 30.5 does not; the upper bound stays just below the largest int64_t,
  // about 9.22e18.
  return std::isfinite(value) && value >= 0 && value <= 9.2e18 && std::floor(value) == value;
}

std::string titleOf(const Json& item) {
  return stringMember(item, "title").value_or(kUntitledEventText);
}

// The result points into state, which has to outlive its use; it is null when either level is
// absent.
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
    // The document's milliseconds become seconds here. Past dates are passed on, as calendar()
    // drops them itself.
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
    // Due now or less than a day ago: an age of 86,399,999 ms still alerts, 86,400,000 does not,
    // so reminders missed long ago stay quiet after a start.
    if (!id || !at || !(*at <= nowMs) || !(nowMs - *at < kDueWindowMs) || !reminderOn(item))
      continue;
    if (const Json* fired = member(item, "fired");
        fired && fired->is_boolean() && fired->get<bool>())
      continue;
    // The insert comes last, so an entry skipped above does not use up its id; a later entry with
    // the same id can still alert.
    if (alerted.contains(*id) || !taken.insert(*id).second)
      continue;
    due.push_back({*id, titleOf(item)});
  }
  return due;
}

void CompanionsController::makeNotificationCenter() {
  if (state_.notificationCenter)
    return;
  state_.notificationCenter = std::make_unique<SystemNotificationSchedulingCenter>(
      services_.notifications, services_.clock, services_.scheduler, services_.mainQueue);
  state_.notificationCenter->setDelegate(this);
}

NotificationScheduling& CompanionsController::notificationScheduling() {
  if (!state_.notificationScheduling) {
    // The scheduling object keeps a reference to the center, so the center has to exist first.
    makeNotificationCenter();
    Clock& clock = services_.clock;
    state_.notificationScheduling = std::make_unique<NotificationScheduling>(
        *state_.notificationCenter, services_.mainQueue,
        [&clock] { return epochSeconds(clock.now()); },
        [weak = weakSelf()] {
          if (const auto self = weak.lock())
            self->panel_.jsEvent("quovin-notice", kNotificationsOffNotice);
        });
  }
  return *state_.notificationScheduling;
}

void CompanionsController::restoreTimer() {
  // A deadline that passed while the application was not running is kept: no notification is asked
  // for, but the first checkDue() finds it and alerts in the page.
  state_.timerDeadline = services_.defaults.number(kTimerDeadlineDefault);
  const Json* content = objectMember(stateDocument(), "privateContent");
  const Json* timer = content ? objectMember(*content, "timer") : nullptr;
  state_.timerSoundEnabled = timer && boolMember(*timer, "sound");
  // Until a timerCommand() says that the page can play the sound, the notification plays it.
  state_.timerInAppSoundReady = false;
  // Pending notifications end with the process, so a countdown still running is
  // asked for again.
  if (const auto& deadline = state_.timerDeadline) {
    const double end = *deadline / 1000;
    if (end > epochSeconds(services_.clock.now()))
      notificationScheduling().timer(end, state_.timerSoundEnabled, false);
  }
  scheduleCalendar();
}

void CompanionsController::startAlertTimer() {
  // Default mode: the check waits while a menu or dialog is up.
  state_.alertTimer = services_.scheduler.scheduleTimer(
      kAlertInterval, true, TimerMode::defaultMode, [weak = weakSelf()] {
        if (const auto self = weak.lock())
          self->checkDue();
      });
}

void CompanionsController::checkDue() {
  const double now = epochSeconds(services_.clock.now()) * 1000;

  if (state_.timerDeadline && now >= *state_.timerDeadline) {
    // Cleared in memory and in the defaults before alerting, so that neither the next check nor
    // the next start alerts again.
    state_.timerDeadline.reset();
    services_.defaults.remove(kTimerDeadlineDefault);
    host_.setLauncherPending();
    panel_.jsEvent("quovin-native-alert", kTimerFinishedText);
  }

  for (const DueReminder& reminder : dueReminders(stateDocument(), now, state_.fired)) {
    // Inserting during the loop is fine because dueReminders() returned a list of its own; the id
    // then keeps the check a second later from alerting again.
    state_.fired.insert(reminder.id);
    host_.setLauncherPending();
    panel_.jsEvent("quovin-native-alert", reminder.title);
  }
}

void CompanionsController::scheduleCalendar() {
  // Without cards the empty list makes calendar() withdraw the reminders it set earlier. With an
  // unchanged list calendar() returns before it contacts the center, so repeated calls cost
  // little.
  notificationScheduling().calendar(store_.cards ? calendarReminders(stateDocument())
                                                 : std::vector<NotificationScheduling::Event>{});
}

void CompanionsController::timerCommand(const Json& payload, const ReplyCallback& reply) {
  state_.timerSoundEnabled = boolMember(payload, "sound");
  state_.timerInAppSoundReady = state_.timerSoundEnabled && boolMember(payload, "inAppSoundReady");
  // The deadline stays a double of milliseconds; only a finite number counts.
  const Json* deadline = member(payload, "deadline");
  // Reset first, so that a missing, non-numeric or infinite deadline cancels the countdown.
  state_.timerDeadline.reset();
  if (deadline && deadline->is_number() && std::isfinite(deadline->get<double>()))
    state_.timerDeadline = deadline->get<double>();
  if (state_.timerDeadline)
    services_.defaults.setNumber(kTimerDeadlineDefault, *state_.timerDeadline);
  else
    services_.defaults.remove(kTimerDeadlineDefault);

  std::optional<double> end;
  // The fraction survives the change of unit: 1,700,000,060,500 ms becomes 1,700,000,060.5 s.
  if (state_.timerDeadline)
    end = *state_.timerDeadline / 1000;
  notificationScheduling().timer(end, state_.timerSoundEnabled, boolMember(payload, "completed"));
  // The reply does not depend on the permission answer; a refusal reaches the page separately, as
  // the notice set up in notificationScheduling().
  reply(Json(true), std::nullopt);
}

// The result says whether the notification may sound; an identifier other than the countdown's
// gets true.
bool CompanionsController::willPresent(const std::string& identifier) {
  host_.setLauncherPending();
  if (identifier != kTimerRequestIdentifier)
    return true;
  // While the page is in front and plays the timer's sound, the notification is
  // silent.
  const PanelWindow* window = panel_.window();
  // An inactive application, or a window that is absent, hidden or minimized, leaves the sound to
  // the notification.
  const bool pagePlays = state_.timerInAppSoundReady && services_.application.isActive() &&
                         window && window->isVisible() && !window->isMiniaturized();
  return state_.timerSoundEnabled && !pagePlays;
}

void CompanionsController::didReceive(const std::string&) {
  // The panel is shown from the queue rather than within this call, and only if the controller
  // still exists by then. The identifier plays no part: a click on a reminder and one on the
  // countdown open the same panel.
  services_.mainQueue.async([weak = weakSelf()] {
    if (const auto self = weak.lock())
      self->panel_.showInfo();
  });
}

} // namespace zindle
