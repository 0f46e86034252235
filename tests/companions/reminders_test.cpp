/*
 * Runs calendar reminders and the timer through a whole application built on fakes, and checks the
 * routes by which they reach the user: an alert event sent to the page, the launcher button's
 * pending mark, and a request in the notification center. A test stores a calendar or posts a
 * timer message, runs the main queue so that queued answers arrive, then advances the fake
 * scheduler to the moment of interest. Reading the page's events also empties them, so a later
 * read reports just what came in between.
 */
#include "app/app_delegate.h"

#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"
#include "companions/companions_controller.h"
#include "launcher/launcher_controller.h"
#include "support/app_harness.h"
#include "support/page_events.h"

#include <gtest/gtest.h>

namespace zindle::reminders_test {
namespace {

using test::AppHarness;

// Calendar dues and timer deadlines are milliseconds since the epoch, while the scheduler's
// Duration counts seconds. 23 hours is 82,800,000 here.
constexpr double kHourMs = 3'600'000;

// The events the page was sent, as {"name", "detail"}, leaving other scripts out.
std::vector<Json> eventsSent(test::FakeWebView& web) {
  std::vector<Json> events;
  for (test::PageEvent& event : test::pageEvents(web.evaluated))
    events.push_back({{"name", std::move(event.name)}, {"detail", std::move(event.detail)}});
  // Emptying the list is what lets a test call this twice and prove that nothing was sent a second
  // time.
  web.evaluated.clear();
  return events;
}

// This reads through eventsSent, so events of other names are used up as well. A test that counts
// notices has to call eventsSent itself, as a call here would throw them away.
std::vector<std::string> alerts(test::FakeWebView& web) {
  std::vector<std::string> texts;
  for (const Json& event : eventsSent(web)) {
    if (event["name"] == "quovin-native-alert")
      texts.push_back(event["detail"]);
  }
  return texts;
}

// googletest builds a new fixture for each test, so no alert, stored default or pending request
// carries over from one to the next.
struct Reminders : ::testing::Test {
  double nowMs() const { return epochSeconds(h.fakes.clock.now()) * 1000; }
  // Saves through the cards controller directly rather than by a page message, and therefore asks
  // for the scheduling itself. The queue must run before pending() is read, because the center
  // answers later, on the main queue.
  void storeCalendar(const Json& items) {
    h.cards().savePreferences({{"calendar", items}});
    h.app->companionsController().scheduleCalendar();
    h.fakes.mainQueue.runAll();
  }
  // Adds the current state epoch, without which a timer message is refused. An error comes back as
  // a JSON text, so comparing with Json(true) also fails on a refusal and shows its reason.
  Json post(const std::string& method, const Json& payload) {
    const auto answer = h.post(
        {{"method", method}, {"payload", payload}, {"epoch", h.app->panel().state().stateEpoch}});
    return answer.result.value_or(Json(answer.error.value_or("")));
  }
  bool orbPending() const { return h.app->launcher().state().orb->pending(); }
  std::vector<SystemNotificationSchedulingCenter::Request> pending() const {
    return h.app->companionsController().state().notificationCenter->pending();
  }

  AppHarness h;
};

TEST_F(Reminders, TheDueCheckAlertsEachItemThatFellDueWithinADayOnce) {
  const double now = nowMs();
  // The title repeats the id, so an alert's text tells which item caused it. A null reminder
  // leaves the key out instead of storing a null.
  auto item = [&](const std::string& id, double due, Json reminder) {
    Json value = {{"id", id}, {"title", id}, {"due", due}};
    if (!reminder.is_null())
      value["reminder"] = reminder;
    return value;
  };
  Json items = Json::array({
      item("23시간 전", now - 23 * kHourMs, 0),
      item("25시간 전", now - 25 * kHourMs, 0),
      item("10분 뒤", now + 600'000, 5),
      item("알림 -1", now - 1000, -1),
      item("알림 없음", now - 1000, nullptr),
      item("알림 1.5", now - 1000, 1.5),
      item("알림 true", now - 1000, true),
      item("알림 2.0", now - 1000, 2.0),
      item("이미 알림", now - 1000, 0),
      {{"id", 7}, {"due", now - 1000}, {"reminder", 0}},
      {{"id", "날짜가 글자"}, {"due", "어제"}, {"reminder", 0}},
      {{"id", "제목 없음"}, {"due", now - 1000}, {"reminder", 0}, {"title", 3}},
      {{"id", "빈 제목"}, {"due", now - 1000}, {"reminder", 0}, {"title", ""}},
      "항목이 아닌 값",
      item("1e300", 1e300, 0),
  });
  // Index 8 is the item "이미 알림". Adding a case above it in the list would mark a different item as
  // fired.
  items[8]["fired"] = true;
  storeCalendar(items);

  h.app->companionsController().checkDue();
  // Four items pass, in stored order. 2.0 counts as a whole reminder while 1.5, true, -1 and a
  // missing one do not; a title that is not text becomes "일정 알림", but an empty title stays empty.
  // The item 25 hours old, the fired one, and those with a numeric id or a due in letters are
  // passed over without stopping the rest.
  EXPECT_EQ(alerts(h.web()), (std::vector<std::string>{"23시간 전", "알림 2.0", "일정 알림", ""}));
  EXPECT_TRUE(orbPending());
  h.app->companionsController().checkDue();
  EXPECT_TRUE(alerts(h.web()).empty()) << "each item once in a run";

  // The one ten minutes ahead is a notification now and an alert when it comes.
  ASSERT_FALSE(pending().empty());
  EXPECT_EQ(pending()[0].identifier, "event-10분 뒤");
  // 600 seconds are the 600,000 ms by which this item lies ahead. The earlier alerts have been
  // read already, so its own is the only one expected.
  h.fakes.scheduler.advance(Duration(600));
  EXPECT_EQ(alerts(h.web()), std::vector<std::string>{"10분 뒤"});
}

TEST_F(Reminders, AFiredItemIsScheduledButNeverAlertedInTheApplication) {
  storeCalendar(Json::array({{{"id", "a"},
                              {"title", "회의"},
                              {"due", nowMs() + 5000},
                              {"reminder", 0},
                              {"fired", true}}}));
  // storeCalendar has scheduled this item once already. Scheduling again must leave one request,
  // not two.
  h.app->companionsController().scheduleCalendar();
  h.fakes.mainQueue.runAll();
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_EQ(pending()[0].title, "회의");
  // Six seconds pass the due time, five seconds ahead. The fired mark holds back the alert in the
  // page, yet the system notification is still shown.
  h.fakes.scheduler.advance(Duration(6));
  EXPECT_TRUE(alerts(h.web()).empty());
  ASSERT_EQ(h.fakes.fakeNotifications.shown.size(), 1u);
  EXPECT_EQ(h.fakes.fakeNotifications.shown[0].body, "회의");
}

TEST_F(Reminders, ATimerEndsOnceWithItsAlertItsNotificationAndNoDefaultLeft) {
  const double deadline = nowMs() + 1000;
  EXPECT_EQ(post("timer", {{"deadline", deadline}, {"sound", true}}), Json(true));
  EXPECT_EQ(h.fakes.defaults.number("timerDeadline"), deadline);
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_EQ(pending()[0].identifier, "timer");
  EXPECT_TRUE(pending()[0].sound);

  // One second reaches the deadline exactly, and the single advance has to produce both the page's
  // alert and the notification.
  h.fakes.scheduler.advance(Duration(1));
  h.fakes.mainQueue.runAll();
  EXPECT_EQ(alerts(h.web()), std::vector<std::string>{"타이머가 완료됐어요"});
  EXPECT_TRUE(orbPending());
  EXPECT_FALSE(h.fakes.defaults.number("timerDeadline"));
  ASSERT_EQ(h.fakes.fakeNotifications.shown.size(), 1u);
  EXPECT_EQ(h.fakes.fakeNotifications.shown[0].body, "타이머가 완료됐어요");
  h.fakes.scheduler.advance(Duration(5));
  EXPECT_TRUE(alerts(h.web()).empty());
}

// The rows run in order against one application, so each also checks that a message replaces what
// the previous row left behind, including its pending request.
TEST_F(Reminders, TimerPayloads) {
  const double ahead = nowMs() + 60'000;
  struct Case {
    Json payload;
    // Expected both in the defaults and in the controller's state; nullopt means that no deadline
    // is held in either.
    std::optional<double> stored;
    bool soundEnabled;
    bool inAppSoundReady;
    bool timerPending;
  };
  // A deadline counts only as a JSON number: the same number as text, or true, leaves no timer.
  // Sound given as the text "true" is off, and a ready in-app sound is not kept when sound is off.
  // 1e300 is stored unclamped. A payload that is not an object acts as an empty one, and every row
  // is still answered with true.
  const std::vector<Case> cases = {
      {{{"deadline", ahead}, {"sound", true}, {"inAppSoundReady", true}}, ahead, true, true, true},
      {{{"deadline", ahead}, {"sound", false}, {"inAppSoundReady", true}},
       ahead,
       false,
       false,
       true},
      {{{"deadline", ahead}, {"sound", "true"}, {"inAppSoundReady", 1}}, ahead, false, false, true},
      {{{"deadline", std::to_string(ahead)}}, std::nullopt, false, false, false},
      {{{"deadline", true}}, std::nullopt, false, false, false},
      {{{"deadline", 1e300}, {"sound", true}}, 1e300, true, false, true},
      {{{"sound", true}}, std::nullopt, true, false, false}, // cancelled
      {Json::array({1}), std::nullopt, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(post("timer", c.payload), Json(true)) << c.payload;
    h.fakes.mainQueue.runAll();
    const auto& companions = h.app->companionsController().state();
    EXPECT_EQ(h.fakes.defaults.number("timerDeadline"), c.stored) << c.payload;
    EXPECT_EQ(companions.timerDeadline, c.stored) << c.payload;
    EXPECT_EQ(companions.timerSoundEnabled, c.soundEnabled) << c.payload;
    EXPECT_EQ(companions.timerInAppSoundReady, c.inAppSoundReady) << c.payload;
    EXPECT_EQ(!pending().empty(), c.timerPending) << c.payload;
  }

  // A finished timer clears the countdown but leaves its notification alone.
  post("timer", {{"deadline", ahead}});
  h.fakes.mainQueue.runAll();
  EXPECT_EQ(post("timer", {{"completed", true}}), Json(true));
  EXPECT_FALSE(h.fakes.defaults.number("timerDeadline"));
  EXPECT_EQ(pending().size(), 1u);
}

TEST_F(Reminders, ATimerNeedsTheCurrentEpoch) {
  // Posts through the harness, because the fixture's own post would add the epoch whose absence is
  // tested here.
  const auto answer = h.post({{"method", "timer"}, {"payload", {{"deadline", nowMs() + 1000}}}});
  EXPECT_TRUE(answer.error);
  EXPECT_FALSE(h.fakes.defaults.number("timerDeadline"));
}

// willPresent answers whether a notification may sound. The timer's is silenced while the
// application is active, the panel is visible and the page has its sound ready; the steps below
// take away the first two in turn, and each time the sound returns.
TEST_F(Reminders, TheTimerIsSilentOnlyWhileTheShownPagePlaysItsSound) {
  post("timer", {{"deadline", nowMs() + 60'000}, {"sound", true}, {"inAppSoundReady", true}});
  h.fakes.application.active = true;
  ASSERT_TRUE(h.fakes.panel()->isVisible());
  EXPECT_FALSE(h.app->companionsController().willPresent("timer"));
  // Silencing the sound does not lose the reminder, as the launcher button is still marked.
  EXPECT_TRUE(orbPending());
  EXPECT_TRUE(h.app->companionsController().willPresent("event-a"));

  h.fakes.application.active = false;
  EXPECT_TRUE(h.app->companionsController().willPresent("timer"));
  h.fakes.application.active = true;
  h.app->panel().hideInfo();
  EXPECT_TRUE(h.app->companionsController().willPresent("timer"));

  // A timer set without sound stays silent even though the panel is now hidden.
  post("timer", {{"deadline", nowMs() + 60'000}, {"sound", false}});
  EXPECT_FALSE(h.app->companionsController().willPresent("timer"));
}

TEST_F(Reminders, AClickShowsTheHiddenPanelOnTheNextTurn) {
  h.app->panel().hideInfo();
  // Set by hand, so that the last check can see that showing the panel clears the mark.
  h.app->launcher().state().orb->setPending(true);
  h.fakes.fakeNotifications.click("timer");
  EXPECT_FALSE(h.fakes.panel()->isVisible());
  h.fakes.mainQueue.runAll();
  EXPECT_TRUE(h.fakes.panel()->isVisible());
  EXPECT_FALSE(orbPending());
}

TEST_F(Reminders, RefusedNotificationsAreNoticedOncePerAttempt) {
  h.fakes.fakeNotifications.server = false;
  post("timer", {{"deadline", nowMs() + 60'000}});
  h.fakes.mainQueue.runAll();
  storeCalendar(Json::array({{{"id", "a"}, {"due", nowMs() + 60'000}, {"reminder", 0}}}));
  int notices = 0;
  // The timer and the calendar each make one attempt, which gives two notices. The comparison adds
  // 1 for a match and 0 otherwise.
  for (const Json& event : eventsSent(h.web()))
    notices += event["name"] == "quovin-notice" &&
               event["detail"] ==
                   "시스템 알림이 꺼져 있어요. 앱이 실행 중이면 플로팅 버튼으로 알려드려요.";
  EXPECT_EQ(notices, 2);
  EXPECT_TRUE(pending().empty());
}

TEST(RemindersAtLaunch, AStoredDeadlineAheadIsAskedForAgainAndAPassedOneAlerts) {
  const double now = 1'700'000'000'000.0; // the fake clock's start
  // The callback fills the defaults before the application launches, as the stored deadline is
  // picked up at launch.
  AppHarness ahead(
      [&](test::FakePlatform& fakes) { fakes.defaults.setNumber("timerDeadline", now + 30'000); });
  ahead.fakes.mainQueue.runAll();
  const auto pending = ahead.app->companionsController().state().notificationCenter->pending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].identifier, "timer");
  EXPECT_FALSE(pending[0].sound) << "the stored timer setting has no sound";

  AppHarness passed(
      [&](test::FakePlatform& fakes) { fakes.defaults.setNumber("timerDeadline", now - 30'000); });
  passed.fakes.mainQueue.runAll();
  EXPECT_TRUE(passed.app->companionsController().state().notificationCenter->pending().empty());
  passed.fakes.scheduler.advance(Duration(1));
  EXPECT_EQ(alerts(passed.web()), std::vector<std::string>{"타이머가 완료됐어요"});
}

TEST(RemindersAtWake, AWakeChecksAtOnce) {
  AppHarness h;
  // Set straight into the state, one millisecond in the past, so no message or notification
  // request is involved. Neither the scheduler nor the queue is run afterwards: the alert must
  // come from the wake call itself.
  h.app->companionsController().stateForTesting().timerDeadline =
      epochSeconds(h.fakes.clock.now()) * 1000 - 1;
  h.fakes.systemEvents.delegate->systemDidWake();
  EXPECT_EQ(alerts(h.web()), std::vector<std::string>{"타이머가 완료됐어요"});
}

TEST(RemindersAndPreferences, SavedPreferencesRescheduleTheCalendar) {
  AppHarness h;
  const double due = epochSeconds(h.fakes.clock.now()) * 1000 + 600'000;
  // Goes through the page's own message and never asks for scheduling, so the pending request
  // shows that saving preferences brings it about.
  const auto answer = h.post(
      {{"method", "savePreferences"},
       {"epoch", h.app->panel().state().stateEpoch},
       {"payload",
        {{"preferences",
          {{"calendar",
            Json::array({{{"id", "x"}, {"title", "치과"}, {"due", due}, {"reminder", 10}}})}}}}}});
  ASSERT_FALSE(answer.error) << *answer.error;
  h.fakes.mainQueue.runAll();
  const auto pending = h.app->companionsController().state().notificationCenter->pending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].identifier, "event-x");
  EXPECT_EQ(pending[0].title, "치과");
}

} // namespace
} // namespace zindle::reminders_test
