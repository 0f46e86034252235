/*
 * Checks how the notification center keeps requests until they are due, using a clock, scheduler,
 * queue and presenter that move only when a test tells them to. A request is added with a delay in
 * seconds; a timer then looks for due ones, asks the delegate about sound and hands them to the
 * presenter. Clicks travel back from the presenter to the delegate, while authorization and the
 * list of identifiers are answered through the main queue.
 */
#include "companions/system_notification_center.h"

#include "support/fake_clock.h"
#include "support/fake_notification_presenter.h"
#include "support/manual_main_queue.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zindle::system_notification_center_test {
namespace {

// Records each call in order and gives allowSound as its answer, which a test may change between
// two requests.
struct Delegate : NotificationCenterDelegate {
  bool willPresent(const std::string& identifier) override {
    presented.push_back(identifier);
    return allowSound;
  }
  void didReceive(const std::string& identifier) override { clicked.push_back(identifier); }

  bool allowSound = true;
  std::vector<std::string> presented;
  std::vector<std::string> clicked;
};

struct PendingTable : ::testing::Test {
  PendingTable() { center.setDelegate(&delegate); }

  std::vector<std::string> shownBodies() const {
    std::vector<std::string> bodies;
    for (const auto& shown : presenter.shown)
      bodies.push_back(shown.body);
    return bodies;
  }

  // The order of these members matters: each is built from references to earlier ones, and the
  // center, declared last, is destroyed first, while all it refers to still exists.
  test::FakeClock clock;
  test::ManualScheduler scheduler{clock};
  test::ManualMainQueue queue;
  test::FakeNotificationPresenter presenter{queue};
  Delegate delegate;
  SystemNotificationSchedulingCenter center{presenter, clock, scheduler, queue};
};

TEST_F(PendingTable, ARequestShowsOnceWhenDueAndTheLookStopsWhenNothingWaits) {
  EXPECT_EQ(scheduler.activeTimers(), 0u);
  // 2.5 seconds lies between the two advances: nothing shows at 2, and the request is shown by 3.
  // The timer runs only while something waits.
  center.add("timer", "타이머가 완료됐어요", 2.5, true);
  EXPECT_EQ(scheduler.activeTimers(), 1u);
  scheduler.advance(Duration(2));
  EXPECT_TRUE(presenter.shown.empty());
  scheduler.advance(Duration(1));
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].identifier, "timer");
  EXPECT_EQ(presenter.shown[0].body, "타이머가 완료됐어요");
  EXPECT_TRUE(presenter.shown[0].sound);
  EXPECT_EQ(delegate.presented, std::vector<std::string>{"timer"});
  EXPECT_TRUE(center.pending().empty());
  EXPECT_EQ(scheduler.activeTimers(), 0u);
  scheduler.advance(Duration(10));
  EXPECT_EQ(presenter.shown.size(), 1u);
}

TEST_F(PendingTable, AddReplacesAndRemoveDropsOnlyWhatIsPending) {
  center.add("event-a", "처음", 5, true);
  // The same identifier replaces both text and delay. Had the first delay of 5 survived, "바뀜"
  // would be missing after 3 seconds.
  center.add("event-a", "바뀜", 3, true);
  center.add("event-b", "다른 일정", 3, true);
  ASSERT_EQ(center.pending().size(), 2u);
  scheduler.advance(Duration(3));
  EXPECT_EQ(shownBodies(), (std::vector<std::string>{"바뀜", "다른 일정"}));

  center.add("event-c", "취소될 일정", 3, true);
  // "event-a" has been shown by now, so removing it changes nothing, while "event-c" is dropped
  // before its time.
  center.remove({"event-a", "event-c"});
  EXPECT_TRUE(center.pending().empty());
  EXPECT_EQ(scheduler.activeTimers(), 0u);
  scheduler.advance(Duration(10));
  EXPECT_EQ(presenter.shown.size(), 2u);
}

TEST_F(PendingTable, DelaysBelowASecondOrNotANumberWaitOneSecondAndFarOnesNeverCome) {
  center.add("a", "짧음", 0.2, true);
  center.add("b", "음수", -5, true);
  center.add("c", "숫자 아님", NAN, true);
  center.add("far", "먼 훗날", 1e300, true);
  // Delays of 0.2, -5 and NAN are all raised to one second: none shows at 0.9, and all three have
  // shown at 1.1.
  scheduler.advance(Duration(0.9));
  EXPECT_TRUE(presenter.shown.empty());
  scheduler.advance(Duration(0.2));
  EXPECT_EQ(shownBodies(), (std::vector<std::string>{"짧음", "음수", "숫자 아님"}));
  ASSERT_EQ(center.pending().size(), 1u);
  // The due time is the present plus the delay, but at this size a double cannot register the
  // present, so the sum is still 1e300.
  EXPECT_DOUBLE_EQ(center.pending()[0].due, 1e300);
}

TEST_F(PendingTable, TheWallClockDecides) {
  center.add("a", "10초 뒤", 10, true);
  // Set back an hour: ten seconds of uptime later nothing is due yet.
  clock.setNow(clock.now() - std::chrono::hours(1));
  // With T as the start, the request is due at T+10. The clock now goes from T-3600 to T-3589, so
  // it keeps waiting.
  scheduler.advance(Duration(11));
  EXPECT_TRUE(presenter.shown.empty());
  // Set forward past it (or a sleep that no timer saw): the next look shows it.
  clock.setNow(clock.now() + std::chrono::hours(2));
  // Two hours forward makes it T+3611, well past T+10, and the next look shows the request.
  scheduler.advance(Duration(1));
  EXPECT_EQ(shownBodies(), std::vector<std::string>{"10초 뒤"});
}

TEST_F(PendingTable, SeveralDueAtOnceShowSoonestFirstThenInTheOrderAdded) {
  center.add("late", "나중", 20, true);
  center.add("second", "둘째", 5, true);
  center.add("third", "셋째", 5, true);
  center.add("first", "첫째", 3, true);
  // All four are overdue at a single look, so their order comes from sorting by due time (3, 5, 5,
  // 20), with the tie kept as added.
  clock.setNow(clock.now() + std::chrono::hours(1));
  scheduler.advance(Duration(1));
  EXPECT_EQ(shownBodies(), (std::vector<std::string>{"첫째", "둘째", "셋째", "나중"}));
}

// Both must agree for a sound: the delegate can silence a request that has one, but its consent
// gives none to a request added without.
TEST_F(PendingTable, TheDelegateDecidesTheSoundOfRequestsThatHaveOne) {
  delegate.allowSound = false;
  center.add("timer", "소리 없음", 1, true);
  scheduler.advance(Duration(1));
  delegate.allowSound = true;
  center.add("event-a", "원래 조용함", 1, false);
  scheduler.advance(Duration(1));
  ASSERT_EQ(presenter.shown.size(), 2u);
  EXPECT_FALSE(presenter.shown[0].sound);
  EXPECT_FALSE(presenter.shown[1].sound);
}

TEST_F(PendingTable, AuthorizationIsTheServerAndAnswersComeLater) {
  std::vector<bool> answers;
  presenter.server = false;
  center.authorize([&](bool granted) { answers.push_back(granted); });
  // Pushes true for an empty list into the same vector, so the final comparison also checks that
  // the answers arrive in the order asked.
  center.pendingIdentifiers([&](std::vector<std::string> ids) { answers.push_back(ids.empty()); });
  EXPECT_TRUE(answers.empty());
  queue.runAll();
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

TEST_F(PendingTable, AClickReachesTheDelegate) {
  center.add("event-a", "회의", 1, true);
  scheduler.advance(Duration(1));
  presenter.click("event-a");
  EXPECT_EQ(delegate.clicked, std::vector<std::string>{"event-a"});
}

} // namespace
} // namespace zindle::system_notification_center_test
