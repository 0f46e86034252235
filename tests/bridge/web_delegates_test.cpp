// When the process behind the panel's page ends, the page comes back from the current
// state under the same epoch, a few times a minute at most, and never while quitting.
#include "app/app_delegate.h"

#include "bridge/page_location.h"
#include "bridge/page_scripts.h"
#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"
#include "support/app_harness.h"

#include <gtest/gtest.h>

namespace zindle::web_delegates_test {
namespace {

using test::AppHarness;
using test::expectInOrder;

Json memo(const std::string& id, const std::string& title) {
  return {{"id", id}, {"type", "text"}, {"title", title}, {"value", ""}};
}

TEST(WebProcess, ALostPageComesBackFromTheCurrentStateUnderTheSameEpoch) {
  AppHarness h;
  const std::string epoch = h.app->panel().state().stateEpoch;
  ASSERT_FALSE(h.post({{"method", "saveCard"},
                       {"epoch", epoch},
                       {"payload", {{"card", memo("A", "이전 메모")}}}})
                   .error);
  std::vector<std::string> events;
  h.web().events = &events;
  h.web().loaded.clear();

  h.web().terminateWebProcess();

  EXPECT_EQ(h.web().loaded,
            std::vector<std::filesystem::path>{*expectedPagePath(test::fixtureResources())});
  EXPECT_EQ(h.web().userScripts,
            std::vector<std::string>{bootstrapScript(h.cards().sanitizedState(), epoch)});
  expectInOrder(events, {"web.userScript", "web.load"});
  EXPECT_EQ(h.app->panel().state().stateEpoch, epoch);
  // What the reloaded page sends under its epoch still counts.
  const auto saved = h.post(
      {{"method", "saveCard"}, {"epoch", epoch}, {"payload", {{"card", memo("B", "다시")}}}});
  EXPECT_FALSE(saved.error) << *saved.error;
  EXPECT_EQ(h.cards().state()["privateContent"]["items"].size(), 2u);
}

TEST(WebProcess, AtMostThreeReloadsInAnyMinuteThenThePanelStaysEmpty) {
  AppHarness h;
  struct Step {
    double at; // seconds after the first loss
    bool reloaded;
  };
  const std::vector<Step> steps = {
      {0, true},   {1, true},  {2, true},     {3, false}, // the fourth within a minute
      {59, false},                                        // still within a minute of the first
      {60, true},                                         // the first has aged out
      {61, true},  {62, true}, {62.5, false},
  };
  const Duration start = h.fakes.clock.uptime();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    h.fakes.clock.setUptime(start + Duration(step.at));
    h.web().loaded.clear();
    h.web().terminateWebProcess();
    EXPECT_EQ(h.web().loaded.size(), step.reloaded ? 1u : 0u);
  }
}

// The engine is prepared before the store is read; its process may end before the
// panel's view takes it (a driver, memory pressure at login). That loss is the
// page's: it is loaded again, within the same limit.
TEST(WebProcess, AProcessLostWhileTheEngineWasPreparedCountsAsThePagesLoss) {
  AppHarness h([](test::FakePlatform& f) { f.fakeWebViews.losePreparedProcess = true; });
  ASSERT_EQ(h.fakes.fakeWebViews.prepared.size(), 1u);
  const std::filesystem::path page = *expectedPagePath(test::fixtureResources());
  EXPECT_EQ(h.web().loaded, std::vector<std::filesystem::path>{page});
  h.fakes.mainQueue.runAll();
  EXPECT_EQ(h.web().loaded, (std::vector<std::filesystem::path>{page, page}));
  EXPECT_TRUE(h.app->panel().state().pageLost);
  h.web().finishLoad();
  EXPECT_FALSE(h.app->panel().state().pageLost);

  // Two reloads are left within the minute; the next loss leaves the panel empty.
  for (const bool reloaded : {true, true, false}) {
    h.web().loaded.clear();
    h.web().terminateWebProcess();
    EXPECT_EQ(h.web().loaded.size(), reloaded ? 1u : 0u);
  }
  EXPECT_TRUE(h.app->panel().state().pageGone);
}

TEST(WebProcess, NothingIsReloadedWhileQuittingOrWithoutAPage) {
  {
    AppHarness h;
    h.app->shell().terminationPending = true;
    h.web().loaded.clear();
    h.web().terminateWebProcess();
    EXPECT_TRUE(h.web().loaded.empty());
  }
  {
    AppHarness h([](test::FakePlatform& f) { f.bundle.resources = f.home / "empty"; });
    h.web().terminateWebProcess();
    EXPECT_TRUE(h.web().loaded.empty());
  }
}

} // namespace
} // namespace zindle::web_delegates_test
