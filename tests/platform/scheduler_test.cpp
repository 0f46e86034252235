// The manual scheduler stands in for the main loop's timers in every headless test,
// so its modes must behave as the real ones do.
#include "support/manual_scheduler.h"
#include "support/recording_alerts.h"
#include "support/timer_ticks.h"

#include <gtest/gtest.h>

namespace zindle::scheduler_test {
namespace {

using namespace std::chrono_literals;
using test::counter;
using test::Ticks;

TEST(ManualScheduler, DefaultModeTimersWaitForTheModalCommonModeTimersDoNot) {
  test::FakeClock clock;
  test::ManualScheduler scheduler(clock);
  test::RecordingAlerts alerts;
  alerts.scheduler = &scheduler;

  Ticks repeating, once, common;
  auto r = scheduler.scheduleTimer(1s, true, TimerMode::defaultMode, counter(repeating, scheduler));
  auto o = scheduler.scheduleTimer(2.5s, false, TimerMode::defaultMode, counter(once, scheduler));
  auto c = scheduler.scheduleTimer(1s, true, TimerMode::common, counter(common, scheduler));

  alerts.onShow = [&] { scheduler.advance(5s); };
  alerts.showModal("Zindle", "modal");

  EXPECT_EQ(repeating.count, 0);
  EXPECT_EQ(once.count, 0);
  EXPECT_EQ(common.count, 5);
  EXPECT_EQ(common.duringModal, 5);

  // Once the modal is gone each held-back timer fires once, not once per missed tick.
  scheduler.advance(0s);
  EXPECT_EQ(repeating.count, 1);
  EXPECT_EQ(once.count, 1);
  EXPECT_FALSE(o->isValid());
  EXPECT_EQ(repeating.duringModal + once.duringModal, 0);

  scheduler.advance(1s);
  EXPECT_EQ(repeating.count, 2);
  EXPECT_EQ(once.count, 1);
  EXPECT_EQ(common.count, 6);
}

TEST(ManualScheduler, FiresInDueOrderAndStopsWhenInvalidated) {
  test::FakeClock clock;
  test::ManualScheduler scheduler(clock);
  std::vector<std::string> fired;
  std::vector<Duration> firedAt;
  const Duration start = clock.uptime();

  auto late = scheduler.scheduleTimer(3s, false, TimerMode::common, [&] { fired.push_back("3"); });
  auto early = scheduler.scheduleTimer(1s, false, TimerMode::common, [&] {
    fired.push_back("1");
    firedAt.push_back(clock.uptime() - start);
  });
  std::unique_ptr<Timer> selfStopping;
  selfStopping = scheduler.scheduleTimer(0.5s, true, TimerMode::defaultMode, [&] {
    fired.push_back("self");
    selfStopping.reset();
  });
  auto dropped =
      scheduler.scheduleTimer(2s, false, TimerMode::common, [&] { fired.push_back("2"); });
  dropped.reset();

  // Held back by a modal, then invalidated before it ends: it never fires.
  Ticks heldBack;
  auto withdrawn =
      scheduler.scheduleTimer(0.1s, false, TimerMode::defaultMode, counter(heldBack, scheduler));
  scheduler.beginModal();
  scheduler.advance(0.2s);
  withdrawn->invalidate();
  scheduler.endModal();

  scheduler.advance(10s);
  EXPECT_EQ(fired, (std::vector<std::string>{"self", "1", "3"}));
  EXPECT_EQ(firedAt, std::vector<Duration>{1s});
  EXPECT_EQ(heldBack.count, 0);
  EXPECT_EQ(scheduler.activeTimers(), 0u);
}

} // namespace
} // namespace zindle::scheduler_test
