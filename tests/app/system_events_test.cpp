#include "app/app_delegate.h"

#include "support/app_harness.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

using test::AppHarness;

const std::string kResume = "window.dispatchEvent(new Event('quovin-resume'))";

TEST(SystemEvents, TheLaunchObservesAndTheEndStops) {
  auto h = std::make_unique<AppHarness>();
  test::FakeSystemEvents& events = h->fakes.systemEvents;
  EXPECT_EQ(events.starts, 1);
  EXPECT_EQ(events.delegate, h->app.get());
  h->app.reset();
  EXPECT_EQ(events.delegate, nullptr);
}

TEST(SystemEvents, SleepLockAndSwitchingAwayPauseCapture) {
  using Report = void (SystemEventsDelegate::*)();
  const std::pair<const char*, Report> reports[] = {
      {"sleep", &SystemEventsDelegate::systemWillSleep},
      {"screen lock", &SystemEventsDelegate::screenLocked},
      {"session resigned", &SystemEventsDelegate::sessionResignedActive},
  };
  for (const auto& [name, report] : reports) {
    SCOPED_TRACE(name);
    AppHarness h;
    (h.fakes.systemEvents.delegate->*report)();
    EXPECT_TRUE(h.app->companions().clipboardSystemSuspended);
  }
}

TEST(SystemEvents, AWakeSendsResumeAndLiftsThePauseOnlyInAnActiveUnlockedSession) {
  struct Case {
    const char* name;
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
    h.fakes.systemEvents.active = c.active;
    h.fakes.systemEvents.locked = c.locked;
    h.web().evaluated.clear();
    app.systemDidWake();
    EXPECT_EQ(h.web().evaluated, std::vector<std::string>{kResume});
    EXPECT_EQ(h.app->companions().clipboardSystemSuspended, c.paused);
  }
}

} // namespace
} // namespace zindle
