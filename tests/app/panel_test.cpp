/*
 * Follows the information panel through launch, hiding, showing again, miniaturizing and resizing,
 * with fake windows and web views in place of the platform's. Each test drives the delegate or the
 * fake window as a user would, then reads the window's frame and flags and the scripts the page
 * was given. Hiding or miniaturizing sends the page a lock script and showing sends a resume
 * script, so the list of scripts also tells the order of events. One window and one page serve the
 * whole life of the application, and whether protected content may be read depends on that window
 * being in view.
 */
#include "app/app_delegate.h"

#include "base/file_url.h"
#include "bridge/page_location.h"
#include "bridge/panel_controller.h"
#include "protection/read_access.h"
#include "support/app_harness.h"
#include "support/print_geometry.h"

#include <gtest/gtest.h>

namespace zindle::panel_test {
namespace {

using test::AppHarness;
using test::expectInOrder;
using test::FakePanelWindow;

// Both scripts are compared as whole strings, so any change in their text has to be made here too.
const std::string kResume = "window.dispatchEvent(new Event('quovin-resume'))";
const std::string kLock = "window.dispatchEvent(new Event('quovin-lock'))";

TEST(Panel, TheLaunchBuildsThePanelAroundItsPageAndShowsIt) {
  // Set up by hand instead of through AppHarness, because the recording must begin before the
  // launch.
  test::FakePlatform fakes;
  std::vector<std::string> events;
  fakes.recordInto(events);
  AppDelegate app(fakes.platform());
  app.applicationDidFinishLaunching();

  FakePanelWindow* panel = fakes.panel();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(fakes.fakePanels.made.size(), 1u);
  EXPECT_EQ(panel->web, fakes.web());
  EXPECT_EQ(panel->title, "Zindle");
  EXPECT_EQ(panel->minimumSize, (Size{462, 662}));
  // Beside the launcher in its default place (1352, 403.5) of the work area 1440 x 875:
  // 8 points to its left, centred on its middle.
  EXPECT_EQ(panel->frame(), (Rect{882, 106.5, 462, 662}));
  // The strip starts 80 points from the left, ends 12 short of the right edge and is 28 high along
  // the top: 462 - 80 - 12 = 370 wide, at 662 - 28 = 634.
  EXPECT_EQ(panel->dragStrip, (Rect{80, 634, 370, 28}));
  EXPECT_FALSE(panel->dragStripHidden);
  EXPECT_FALSE(panel->privacyShieldShown);

  EXPECT_EQ(fakes.web()->loaded,
            std::vector<std::filesystem::path>{*expectedPagePath(test::fixtureResources())});
  EXPECT_TRUE(panel->visible && panel->key);
  // A launch resumes without locking first, as nothing was shown before.
  EXPECT_EQ(fakes.web()->evaluated, std::vector<std::string>{kResume});
  // The bootstrap is in place before the page loads; the page hears it is shown.
  expectInOrder(events,
                {"web.userScript", "panel.strip", "web.load", "panel.front", "web.evaluate"});
  EXPECT_TRUE(app.readAccess().readWindowAvailable());
}

TEST(Panel, WithoutItsPageOrAMonitorThePanelStillOpens) {
  test::TempDir empty;
  test::FakePlatform fakes;
  // An empty folder has no page to load, and with neither a visible area nor a screen there is
  // nothing to place the panel against. The launch must get through both.
  fakes.bundle.resources = empty.path();
  fakes.fakePanels.visibleArea = std::nullopt;
  fakes.screens.frames.clear();
  AppDelegate app(fakes.platform());
  app.applicationDidFinishLaunching();

  ASSERT_NE(fakes.panel(), nullptr);
  EXPECT_TRUE(fakes.web()->loaded.empty());
  EXPECT_TRUE(fakes.alerts.shown.empty()) << "nothing is reported";
  EXPECT_TRUE(fakes.panel()->visible);
  // The usual size is kept, with the origin at zero for want of a work area.
  EXPECT_EQ(fakes.panel()->frame(), (Rect{0, 0, 462, 662}));
}

// Resources reached through a link, as an installation's "current" link is: the page
// is loaded, allowed and answered by the one path resolved when the panel was made,
// and stays so when the link moves on to another version.
TEST(Panel, ResourcesReachedThroughALinkAreResolvedOnce) {
  test::TempDir folder;
  const std::filesystem::path link = folder / "current";
  std::filesystem::create_directory_symlink(test::fixtureResources(), link);
  // The link is set in the callback so that the launch already finds its resources through it.
  AppHarness h([&](test::FakePlatform& f) { f.bundle.resources = link; });
  const std::filesystem::path page = *expectedPagePath(test::fixtureResources());
  EXPECT_EQ(h.web().loaded, std::vector<std::filesystem::path>{page});
  EXPECT_EQ(h.fakes.fakeWebViews.pages, std::vector<std::optional<std::filesystem::path>>{page});

  // The link now leads to a folder without the page. Resolving it a second time would give another
  // path, and the navigations below would no longer match.
  std::filesystem::remove(link);
  std::filesystem::create_directory_symlink(folder.path(), link);
  // The page and a neighbour in its folder are both tried, since the permission covers more than
  // the one file.
  for (const std::string& url : {fileUrlOf(page), fileUrlOf(page.parent_path() / "frame.html")}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(h.app->panel().decidePolicyForNavigation({url, NavigationType::other}),
              NavigationPolicy::allow);
  }
  // The error is about the unknown method, which shows that a message from this page is still
  // taken up and answered.
  EXPECT_EQ(h.post({{"method", "noSuchCommand"}}).error, "지원하지 않는 요청");
}

TEST(Panel, AFailedLaunchBuildsNoPanel) {
  test::FakePlatform fakes;
  // A keychain that cannot be read makes the launch fail before any window or web view is made.
  fakes.keychain.readStatus = keychain_status::interactionNotAllowed;
  AppDelegate app(fakes.platform());
  app.applicationDidFinishLaunching();
  EXPECT_EQ(fakes.panel(), nullptr);
  EXPECT_EQ(fakes.web(), nullptr);
  EXPECT_FALSE(app.readAccess().readWindowAvailable());
  app.panel().showInfo(); // unreachable in the application; harmless here
  app.panel().hideInfo();
}

TEST(Panel, ClosingOnlyHidesAndShowingBringsTheSamePageBack) {
  AppHarness h;
  FakePanelWindow& panel = *h.fakes.panel();
  // Forgets the load made at launch, so an empty list later means that showing loaded nothing.
  h.fakes.web()->loaded.clear();
  const Rect moved = {300, 120, 462, 662};
  panel.setFrameOrigin(moved.origin()); // where the user dragged it

  EXPECT_FALSE(panel.userClose()) << "the panel is never closed";
  EXPECT_FALSE(panel.visible);
  EXPECT_FALSE(h.app->readAccess().readWindowAvailable());

  h.app->panel().showInfo();
  EXPECT_TRUE(panel.visible && panel.key);
  EXPECT_EQ(panel.frame(), (Rect{882, 106.5, 462, 662})) << "beside the launcher again";
  EXPECT_EQ(h.fakes.fakePanels.made.size(), 1u);
  EXPECT_EQ(h.fakes.fakeWebViews.made.size(), 1u);
  EXPECT_TRUE(h.web().loaded.empty()) << "the loaded page lives on";
  // The resume script of the launch is not in the list: AppHarness hands over a page whose scripts
  // start empty.
  EXPECT_EQ(h.web().evaluated, (std::vector<std::string>{kLock, kResume}))
      << "closing locked before the panel went";

  // Showing a visible panel does not move it.
  panel.setFrameOrigin(moved.origin());
  h.app->panel().showInfo();
  EXPECT_EQ(panel.frame(), moved);
  // Showing a panel already in view leaves its place alone but still sends one more resume script,
  // making three.
  EXPECT_EQ(h.web().evaluated.size(), 3u);

  h.app->panel().hideInfo();
  EXPECT_FALSE(panel.visible);
  EXPECT_EQ(panel.frame(), moved);
}

// Starting Zindle again shows the panel as showInfo() does, so the page hears it.
TEST(Panel, AStartAgainShowsThePanelAndThePageHearsIt) {
  AppHarness h;
  FakePanelWindow& panel = *h.fakes.panel();
  h.app->panel().hideInfo();
  ASSERT_FALSE(panel.visible);

  EXPECT_FALSE(h.app->applicationShouldHandleReopen()) << "nothing left for the platform";
  EXPECT_TRUE(panel.visible && panel.key);
  EXPECT_EQ(h.web().evaluated, (std::vector<std::string>{kLock, kResume}))
      << "the hide locked first";

  // After a failed launch there is no panel; the platform brings up what there is.
  test::FakePlatform fakes;
  // The same failure as in AFailedLaunchBuildsNoPanel. With no panel to show, the answer turns to
  // true.
  fakes.keychain.readStatus = keychain_status::interactionNotAllowed;
  AppDelegate failed(fakes.platform());
  failed.applicationDidFinishLaunching();
  EXPECT_TRUE(failed.applicationShouldHandleReopen());
}

TEST(Panel, AMiniaturizedPanelIsBroughtBackByShowing) {
  AppHarness h;
  FakePanelWindow& panel = *h.fakes.panel();
  panel.userMiniaturize();
  // A miniaturized window still counts as visible, so visibility alone cannot decide whether
  // reading is allowed.
  EXPECT_TRUE(panel.visible);
  EXPECT_FALSE(h.app->readAccess().readWindowAvailable());

  std::vector<std::string> events;
  // Attached after the miniaturizing, so the list holds what showing does and nothing earlier. The
  // window has to leave its miniaturized state before it is brought to the front.
  panel.events = &events;
  h.app->panel().showInfo();
  EXPECT_EQ(events, (std::vector<std::string>{"panel.deminiaturize", "panel.front"}));
  EXPECT_FALSE(panel.miniaturized);
  EXPECT_TRUE(h.app->readAccess().readWindowAvailable());
  EXPECT_EQ(h.web().evaluated, (std::vector<std::string>{kLock, kResume}))
      << "miniaturizing locked";
}

TEST(Panel, ReadWindowAvailableOnlyWhenThePanelCanBeSeen) {
  struct Case {
    const char* name;
    bool visible, miniaturized, applicationHidden, available;
  };
  const Case cases[] = {
      {"shown", true, false, false, true},
      {"hidden", false, false, false, false},
      {"miniaturized", true, true, false, false},
      {"application hidden", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    // The flags are set directly, without the calls that normally change them, so the answer must
    // come from the state at the moment of asking. Any one of the three conditions is enough to
    // refuse.
    h.fakes.panel()->visible = c.visible;
    h.fakes.panel()->miniaturized = c.miniaturized;
    h.fakes.application.hidden = c.applicationHidden;
    EXPECT_EQ(h.app->readAccess().readWindowAvailable(), c.available);
  }
}

TEST(Panel, TheDragStripFollowsEveryResize) {
  AppHarness h;
  FakePanelWindow& panel = *h.fakes.panel();
  panel.userResize({600, 700});
  // The margins hold at the new size: 600 - 80 - 12 = 508 wide, and 700 - 28 = 672 up.
  EXPECT_EQ(panel.dragStrip, (Rect{80, 672, 508, 28}));

  h.app->panel().resizeContent(720);
  EXPECT_EQ(panel.contentSize(), (Size{858, 700}));
  // Widening the content through the controller keeps the height of 700 but moves the strip's left
  // end to 326. The right margin stays at 12: 858 - 326 - 12 = 520.
  EXPECT_EQ(panel.dragStrip, (Rect{326, 672, 520, 28}));
}

} // namespace
} // namespace zindle::panel_test
