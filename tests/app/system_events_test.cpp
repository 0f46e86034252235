/*
 * Feeds sleep, wake, screen lock and session reports to the delegate that the launch registers
 * with the fake system events. Reports of going away lock the page, end a waiting key request and
 * pause clipboard capture; reports of coming back can lift that pause. The tests count lock
 * scripts in the page's list and read the pause from the companions' state.
 */
#include "app/app_delegate.h"
#include "app/system_events.h"
#include "companions/companions_controller.h"
#include "protection/protection_controller.h"

#include "support/app_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zindle::system_events_test {
namespace {

using test::AppHarness;

const std::string kResume = "window.dispatchEvent(new Event('quovin-resume'))";
const std::string kLock = "window.dispatchEvent(new Event('quovin-lock'))";
// The text a waiting key request fails with when the system, not the user, ends it.
const std::string kSystemLock = "이 컴퓨터 화면 잠금 또는 잠자기로 인증을 취소했어요.";

int locks(const AppHarness& h) {
  const auto& scripts = h.web().evaluated;
  return static_cast<int>(std::count(scripts.begin(), scripts.end(), kLock));
}

TEST(SystemEvents, TheLaunchObservesAndTheEndStops) {
  auto h = std::make_unique<AppHarness>();
  test::FakeSystemEvents& events = h->fakes.systemEvents;
  EXPECT_EQ(events.starts, 1);
  EXPECT_EQ(events.delegate, &h->app->systemEvents());
  // Only the application is destroyed. The fakes stay in the harness, so the reference to the
  // events remains valid for the check.
  h->app.reset();
  EXPECT_EQ(events.delegate, nullptr);
}

TEST(SystemEvents, SleepLockAndSwitchingAwayLockOnceForTheSystemAndPauseCapture) {
  using Report = void (SystemEventsDelegate::*)();
  // Pointers to members let the same checks run for each report, on a fresh harness every time.
  const std::pair<const char*, Report> reports[] = {
      {"sleep", &SystemEventsDelegate::systemWillSleep},
      {"screen lock", &SystemEventsDelegate::screenLocked},
      {"session resigned", &SystemEventsDelegate::sessionResignedActive},
  };
  for (const auto& [name, report] : reports) {
    SCOPED_TRACE(name);
    AppHarness h;
    std::vector<std::string> outcomes;
    // Leaves a request waiting for authentication. Its completion notes the failure text, or "key"
    // on success, so a second completion would show up as a second entry.
    h.app->protection().withProtectedKey("보호 카드를 엽니다.", [&](KeyResult result) {
      const auto* error = std::get_if<Failure>(&result);
      outcomes.push_back(error ? error->description() : "key");
    });
    ASSERT_TRUE(h.app->protection().authenticating());
    (h.fakes.systemEvents.delegate->*report)();
    EXPECT_TRUE(h.app->companionsController().state().clipboardSystemSuspended);
    EXPECT_EQ(outcomes, std::vector<std::string>{kSystemLock});
    EXPECT_EQ(locks(h), 1);
  }
}

TEST(SystemEvents, SleepThenTheScreenSaverLockTwiceAndComingBackLocksNothing) {
  AppHarness h;
  SystemEventsDelegate& app = *h.fakes.systemEvents.delegate;
  app.systemWillSleep();
  app.screenLocked();
  // Each of the two reports locks, even though the first has already done so.
  EXPECT_EQ(locks(h), 2);
  EXPECT_TRUE(h.app->companionsController().state().clipboardObserver.suspended());
  // The unlock and the session coming back resume capture.
  app.screenUnlocked();
  // One unlock lifts the pause left by both sleep and lock: the pause is a flag, not a count.
  EXPECT_FALSE(h.app->companionsController().state().clipboardSystemSuspended);
  app.sessionResignedActive();
  app.sessionBecameActive();
  EXPECT_FALSE(h.app->companionsController().state().clipboardObserver.suspended());
  // The session switching away added the third lock. Neither the unlock nor the return added any.
  EXPECT_EQ(locks(h), 3);
  // Coming back to the application resumes capture whatever paused it.
  app.screenLocked();
  h.app->applicationDidBecomeActive();
  EXPECT_FALSE(h.app->companionsController().state().clipboardObserver.suspended());
  EXPECT_EQ(locks(h), 4);
}

TEST(SystemEvents, AWakeSendsResumeAndLiftsThePauseOnlyInAnActiveUnlockedSession) {
  struct Case {
    const char* name;
    // An empty value stands for a state the platform cannot tell. It is treated like a locked
    // session, and the pause stays.
    std::optional<bool> active;
    std::optional<bool> locked;
    bool paused;
  };
  const Case cases[] = {
      {"active, unlocked", true, false, false},
      {"locked", true, true, true},
      {"switched away", false, false, true},
      {"unknown", std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    SystemEventsDelegate& app = *h.fakes.systemEvents.delegate;
    app.systemWillSleep();
    // Set after the sleep and before the wake, because the wake is when the session's state
    // matters.
    h.fakes.systemEvents.active = c.active;
    h.fakes.systemEvents.locked = c.locked;
    // Drops the lock script that the sleep sent, leaving just what the wake sends. The page is
    // told to resume in all four cases, even where capture stays paused.
    h.web().evaluated.clear();
    app.systemDidWake();
    EXPECT_EQ(h.web().evaluated, std::vector<std::string>{kResume});
    EXPECT_EQ(h.app->companionsController().state().clipboardSystemSuspended, c.paused);
  }
}

} // namespace
} // namespace zindle::system_events_test
