/*
 * Checks how timers and calendar events become system notifications: old requests are removed,
 * permission is asked, and only then are new ones added. RecordingCenter logs each call and holds
 * back the completions, so a test decides when, in which order and on which thread list() and
 * grant() answer. A calendar change first lists the pending requests and then asks for permission;
 * a timer asks straight away. Since time may pass or a newer call may come before an answer, many
 * tests change the situation between call and answer and check what is still added.
 */
#include "companions/notification_scheduling.h"

#include "support/manual_main_queue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace zindle::notification_scheduling_test {
namespace {

using Event = NotificationScheduling::Event;

// A center that writes down what it is asked and keeps its answers until the test
// gives them.
struct RecordingCenter : NotificationSchedulingCenter {
  void authorize(std::function<void(bool)> completion) override {
    calls.push_back("authorize");
    authorizations.push_back(std::move(completion));
  }
  void pendingIdentifiers(std::function<void(std::vector<std::string>)> completion) override {
    calls.push_back("pending");
    listings.push_back(std::move(completion));
  }
  // One call makes one entry with all its ids, so "remove event-a event-b" differs from two
  // removals.
  void remove(const std::vector<std::string>& identifiers) override {
    std::string call = "remove";
    for (const std::string& id : identifiers)
      call += " " + id;
    calls.push_back(call);
  }
  // The log gets just the id, to keep comparisons of call order short; title, delay and sound are
  // checked through added.
  void add(const std::string& identifier, const std::string& title, double delay,
           bool sound) override {
    calls.push_back("add " + identifier);
    added.push_back({identifier, title, delay, sound});
  }

  struct Added {
    std::string identifier;
    std::string title;
    double delay;
    bool sound;
  };
  std::vector<std::string> calls;
  std::vector<std::function<void(bool)>> authorizations;
  std::vector<std::function<void(std::vector<std::string>)>> listings;
  std::vector<Added> added;
};

struct Scheduling : ::testing::Test {
  // Both callbacks read the fixture, so a test moves time by changing now. The scheduler is the
  // last member: center and queue exist before it is built and are destroyed after it.
  Scheduling()
      : scheduling(
            center, queue, [this] { return now; }, [this] { ++denials; }) {}

  // Answers the next listing and authorization as the system would.
  void list(std::vector<std::string> pending = {}) {
    // Taken out of the list before it runs, because the completion may call the center again and
    // change the list. The oldest listing is answered first.
    auto next = std::move(center.listings.front());
    center.listings.erase(center.listings.begin());
    next(std::move(pending));
  }
  // The index lets a test answer a later question before an earlier one; the remaining ones move
  // up.
  void grant(bool granted = true, std::size_t index = 0) {
    auto next = std::move(center.authorizations.at(index));
    center.authorizations.erase(center.authorizations.begin() + static_cast<long>(index));
    next(granted);
  }

  double now = 1'700'000'000;
  int denials = 0;
  RecordingCenter center;
  test::ManualMainQueue queue;
  NotificationScheduling scheduling;
};

TEST_F(Scheduling, ATimerAheadIsRequestedWithItsDelayOnceAllowed) {
  scheduling.timer(now + 600, true, false);
  // The old request goes before permission is asked, so it cannot fire while the answer is
  // awaited.
  EXPECT_EQ(center.calls, (std::vector<std::string>{"remove timer", "authorize"}));
  now += 2; // the answer comes a little later
  grant();
  ASSERT_EQ(center.added.size(), 1u);
  EXPECT_EQ(center.added[0].identifier, "timer");
  EXPECT_EQ(center.added[0].title, "타이머가 완료됐어요");
  // The delay is worked out when the answer comes: 600 seconds less the 2 that passed. Taking it
  // at the call would ring 2 seconds late.
  EXPECT_DOUBLE_EQ(center.added[0].delay, 598);
  EXPECT_TRUE(center.added[0].sound);
}

TEST_F(Scheduling, OnlyTheLatestTimerCallAddsEvenWhenAnEarlierAnswerComesLast) {
  scheduling.timer(now + 600, true, false);
  scheduling.timer(now + 60, false, false);
  // Index 1 is the second timer. Once it is answered the first one is at index 0, and its late
  // permission must not add a second request.
  grant(true, 1);
  grant(true, 0);
  ASSERT_EQ(center.added.size(), 1u);
  EXPECT_DOUBLE_EQ(center.added[0].delay, 60);
  EXPECT_FALSE(center.added[0].sound);
  EXPECT_EQ(scheduling.timerGeneration(), 2u);
}

TEST_F(Scheduling, AnAnswerFromAnotherThreadContinuesOnTheMainQueue) {
  scheduling.timer(now + 600, true, false);
  // Joined at once, so the answer has fully arrived before the checks; the request still waits in
  // the queue until runAll(). Answers on the test's own thread go on without it.
  std::thread([&] { grant(); }).join();
  EXPECT_TRUE(center.added.empty());
  queue.runAll();
  EXPECT_EQ(center.added.size(), 1u);
}

TEST_F(Scheduling, TimersWithoutAFutureDate) {
  struct Case {
    std::optional<double> date;
    bool completed;
    std::vector<std::string> calls;
  };
  // None of these leads to a question for permission. The third date is 1,000 seconds in the past,
  // and NaN, which compares false with everything, has to count as no future date.
  const std::vector<Case> cases = {
      {std::nullopt, false, {"remove timer"}}, // cancelled
      {std::nullopt, true, {}},                // finished: its notification stays
      {1'699'999'000, false, {"remove timer"}},
      {NAN, false, {"remove timer"}},
  };
  for (const Case& c : cases) {
    center.calls.clear();
    scheduling.timer(c.date, true, c.completed);
    EXPECT_EQ(center.calls, c.calls) << c.date.value_or(-1) << " " << c.completed;
  }
}

TEST_F(Scheduling, AFarDateStaysADouble) {
  scheduling.timer(1e300, true, false);
  grant();
  ASSERT_EQ(center.added.size(), 1u);
  // Beside 1e300 the current time is too small to change a double, so the delay equals the date. A
  // detour through an integer would overflow.
  EXPECT_DOUBLE_EQ(center.added[0].delay, 1e300);
}

TEST_F(Scheduling, RefusalIsReportedOncePerTimerAndPerCalendarChange) {
  scheduling.timer(now + 60, true, false);
  grant(false);
  EXPECT_EQ(denials, 1);

  scheduling.calendar({{"a", "회의", now + 60}, {"b", "점심", now + 120}});
  list();
  grant(false);
  // Two events but one more denial, since permission is asked once for the whole change.
  EXPECT_EQ(denials, 2);
  EXPECT_TRUE(center.added.empty());

  // A change whose events have all passed by the answer asks for nothing further.
  scheduling.calendar({{"a", "회의", now + 1}});
  list();
  // The event was 1 second ahead at the call and is 4 seconds past at the answer, so nothing is
  // left that the refusal could concern.
  now += 5;
  grant(false);
  EXPECT_EQ(denials, 2);
}

TEST_F(Scheduling, SixtyEarliestEventsAreRequestedInDateThenIdOrder) {
  std::vector<Event> events;
  // 61 events from e60 down to e0, in reverse of their dates, so the expected order can come only
  // from sorting.
  for (int i = 60; i >= 0; --i)
    events.push_back({"e" + std::to_string(i), "일정", now + 100 + i});
  events.push_back({"b-same", "같은 때", now + 50});
  events.push_back({"a-same", "같은 때", now + 50});
  events.push_back({"past", "지난 일정", now - 1});
  scheduling.calendar(events);
  list();
  grant();
  // 63 events lie ahead and 60 are taken: the two at +50 seconds, ordered by id, then e0 to e57.
  // The past event takes up no place.
  ASSERT_EQ(center.added.size(), 60u);
  EXPECT_EQ(center.added[0].identifier, "event-a-same");
  EXPECT_EQ(center.added[1].identifier, "event-b-same");
  EXPECT_EQ(center.added[2].identifier, "event-e0");
  EXPECT_EQ(center.added[59].identifier, "event-e57");
  EXPECT_EQ(center.added[2].title, "일정");
  EXPECT_DOUBLE_EQ(center.added[2].delay, 100);
  EXPECT_TRUE(center.added[2].sound);
}

TEST_F(Scheduling, AnUnchangedListIsNotScheduledAgain) {
  const std::vector<Event> events = {{"a", "회의", now + 60}};
  scheduling.calendar(events);
  list();
  grant();
  center.calls.clear();
  scheduling.calendar(events);
  // The same list is recognized before anything is asked, so there is not even a listing.
  EXPECT_TRUE(center.calls.empty());

  // A changed title is a change: the old requests go first.
  scheduling.calendar({{"a", "회의 (변경)", now + 60}});
  EXPECT_EQ(center.calls, (std::vector<std::string>{"remove event-a", "pending"}));
}

TEST_F(Scheduling, PendingEventRequestsOfEarlierRunsAreRemoved) {
  scheduling.calendar({{"a", "회의", now + 60}});
  // Only ids beginning with "event-" belong to the calendar, so the timer stays. event-a is
  // removed although it is still wanted, and is added again after permission.
  list({"timer", "event-deleted", "event-a"});
  EXPECT_EQ(center.calls,
            (std::vector<std::string>{"pending", "remove event-deleted event-a", "authorize"}));

  // With no future events every "event-" request goes and nothing is asked.
  center.calls.clear();
  // The event has passed, so the request of the call before is removed first; the listing then
  // clears what the system still holds, and permission is not asked.
  scheduling.calendar({{"a", "회의", now - 60}});
  list({"event-a", "timer"});
  EXPECT_EQ(center.calls,
            (std::vector<std::string>{"remove event-a", "pending", "remove event-a"}));
}

TEST_F(Scheduling, ALateAnswerOfASupersededCalendarCallIsDropped) {
  scheduling.calendar({{"a", "회의", now + 60}});
  scheduling.calendar({{"b", "점심", now + 120}});
  list(); // the first call's listing
  // A newer call has replaced the first, so its listing ends here and does not even ask for
  // permission.
  EXPECT_EQ(center.authorizations.size(), 0u);
  list();
  grant();
  ASSERT_EQ(center.added.size(), 1u);
  EXPECT_EQ(center.added[0].identifier, "event-b");
}

TEST(SchedulingLifetime, AnswersAfterTheSchedulerIsGoneDoNothing) {
  RecordingCenter center;
  test::ManualMainQueue queue;
  int denials = 0;
  {
    // Destroyed at the end of the block while the center still holds its completion, which must
    // not touch the scheduler any more.
    NotificationScheduling scheduling(
        center, queue, [] { return 1000.0; }, [&] { ++denials; });
    scheduling.timer(2000, true, false);
  }
  // A refusal, because for a living scheduler with a date ahead it would be reported and counted.
  center.authorizations.front()(false);
  EXPECT_EQ(denials, 0);
  EXPECT_TRUE(center.added.empty());
}

} // namespace
} // namespace zindle::notification_scheduling_test
