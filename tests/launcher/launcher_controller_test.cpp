/*
 * Launches the whole app on a fake platform and drives the launcher from outside, by clicks,
 * drags, panel window events and messages posted over the bridge. Each case then reads the results
 * from the fakes, such as window frames, stored defaults, image loads and sound clips, and from
 * the orb held in the launcher's state. Panel and orb are coupled: a click toggles the panel, and
 * the panel's showing or hiding sets the orb's disclosure. Stored values and screens must be in
 * place before launch, since the launcher is placed then.
 */
#include "app/app_delegate.h"

#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"
#include "launcher/launcher_controller.h"
#include "support/app_harness.h"
#include "support/print_geometry.h"

#include <gtest/gtest.h>

namespace zindle::launcher_controller_test {
namespace {

using test::AppHarness;
using test::FakePlatform;

// Needs a harness whose app has launched; the reference is good only while that app lives.
Orb& orbOf(const AppHarness& h) {
  return *h.app->launcher().state().orb;
}

TEST(LauncherWindow, MadeAtLaunchInItsDefaultPlaceAndShown) {
  AppHarness h;
  test::FakeLauncherWindow* window = h.fakes.launcher();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(h.fakes.launcherWindows.made.size(), 1u);
  // In a work area of 1440 by 875 this is 20 from the right edge, 1440 - 68 - 20 = 1352, and
  // centred in height, (875 - 68) / 2 = 403.5.
  EXPECT_EQ(window->frame(), (Rect{1352, 403.5, 68, 68}));
  EXPECT_TRUE(window->visible);
  // The panel shown by the launch opened it.
  EXPECT_EQ(window->label, kOrbCloseLabel);
  EXPECT_EQ(window->toolTip, kOrbCloseToolTip);
  EXPECT_EQ(orbOf(h).theme(), "mono");
  EXPECT_EQ(orbOf(h).window(), window);
}

TEST(LauncherWindow, ARememberedPlaceOnlyWhereAScreenHoldsIt) {
  struct Case {
    const char* name;
    std::map<std::string, double> defaults;
    std::vector<Rect> screens;
    Point origin;
  };
  const std::vector<Rect> two = {{0, 0, 1440, 875}, {1440, 0, 1920, 1080}};
  // A place counts only if one screen holds all 68 points. At x = 1400 the launcher would reach
  // 1468, across the seam at 1440, so neither screen holds it and the default is used. A missing
  // orbY reads as 0, and with no screens the origin is (0, 0).
  const Case cases[] = {
      {"remembered on the second screen", {{"orbX", 2000}, {"orbY", 500}}, two, {2000, 500}},
      {"orbX without orbY", {{"orbX", 100}}, two, {100, 0}},
      {"half off every screen", {{"orbX", 1400}, {"orbY", 400}}, two, {1352, 403.5}},
      {"a detached display", {{"orbX", 4000}, {"orbY", 400}}, two, {1352, 403.5}},
      {"no screen at all", {{"orbX", 10}, {"orbY", 10}}, {}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h([&](FakePlatform& fakes) {
      fakes.defaults.values = c.defaults;
      fakes.screens.frames = c.screens;
    });
    EXPECT_EQ(h.fakes.launcher()->frame().origin(), c.origin);
  }
}

TEST(LauncherWindow, AClickPlaysItsCueAndTogglesThePanel) {
  AppHarness h([](FakePlatform& fakes) { fakes.defaults.values = {{"orbX", 400}, {"orbY", 300}}; });
  h.cards().savePreferences({{"settings", {{"theme", "pink"}, {"volume", 100}}}});
  // The sound player gets its theme through this command, and the clip path checked below is built
  // from it.
  h.app->handleCommand("interfaceSoundSettings", {{"theme", "pink"}, {"volume", 100}},
                       [](auto, auto) {});
  test::FakePanelWindow& panel = *h.fakes.panel();
  test::FakeLauncherWindow& launcher = *h.fakes.launcher();
  ASSERT_TRUE(panel.visible);

  launcher.click();
  EXPECT_FALSE(panel.visible);
  EXPECT_FALSE(orbOf(h).disclosure().expanded);
  EXPECT_EQ(h.fakes.soundClips.playing()->name, "themes/pink/launcher-press.wav");

  launcher.click();
  EXPECT_TRUE(panel.visible && panel.key);
  EXPECT_TRUE(orbOf(h).disclosure().expanded);
  // Placed beside the launcher, which the user moved to (400, 300).
  EXPECT_EQ(panel.frame().origin(), (Point{6, 6}));
  EXPECT_EQ(h.fakes.soundClips.made.size(), 1u) << "one clip for opening and closing";

  // Miniaturized, a click brings the panel back rather than hiding it.
  panel.userMiniaturize();
  EXPECT_FALSE(orbOf(h).disclosure().expanded);
  launcher.click();
  EXPECT_FALSE(panel.miniaturized);
  EXPECT_TRUE(panel.visible);
  EXPECT_TRUE(orbOf(h).disclosure().expanded);

  // The assistive press does the same as a click.
  EXPECT_TRUE(launcher.accessibilityPress());
  EXPECT_FALSE(panel.visible);
}

TEST(LauncherWindow, ThePanelsShowingAndHidingOpenAndCloseTheButton) {
  AppHarness h;
  test::FakePanelWindow& panel = *h.fakes.panel();
  // The theme has to be frost before the panel closes: mono, the theme at launch, would jump and
  // leave no animation to observe.
  h.setTheme("frost");
  h.app->launcher().updateOrbTheme();
  Orb& orb = orbOf(h);
  ASSERT_TRUE(orb.disclosure().expanded);

  // The close request is answered with false, yet the button closes. The same panel window is
  // shown again further down, so closing hides it and does not destroy it.
  EXPECT_TRUE(panel.userClose() == false);
  EXPECT_FALSE(orb.disclosure().expanded);
  EXPECT_TRUE(orb.animating()) << "frost cross-fades";
  // Half a second is well past the 0.18 s a fade lasts.
  h.fakes.scheduler.advance(Duration(0.5));
  EXPECT_FALSE(orb.animating());

  h.app->panel().showInfo();
  EXPECT_TRUE(orb.disclosure().expanded);
  panel.userMiniaturize();
  EXPECT_FALSE(orb.disclosure().expanded);
  panel.userDeminiaturize();
  EXPECT_TRUE(orb.disclosure().expanded);
  EXPECT_EQ(h.post({{"method", "hide"}, {"payload", Json::object()}}).result, Json(true));
  EXPECT_FALSE(orb.disclosure().expanded);
}

TEST(LauncherWindow, AlertMarksTheButtonUntilThePanelIsShown) {
  AppHarness h;
  EXPECT_FALSE(orbOf(h).pending());
  EXPECT_EQ(h.post({{"method", "alert"}, {"payload", nullptr}}).result, Json(true));
  EXPECT_TRUE(orbOf(h).pending());
  const OrbDrawing drawing = orbOf(h).drawing();
  // The mono dot is drawn last, as a filled oval followed by its ring, so the oval is the last
  // step but one.
  EXPECT_EQ(drawing[drawing.size() - 2].kind, OrbDrawStep::Kind::oval);
  h.app->panel().showInfo(); // even a panel already shown clears it
  EXPECT_FALSE(orbOf(h).pending());
}

TEST(LauncherWindow, TheThemeFollowsEveryPublicationWithImagesLoadedAnew) {
  AppHarness h;
  auto& windows = h.fakes.launcherWindows;
  EXPECT_EQ(windows.loads, std::vector<std::string>{"themes/mono/launcher"});

  windows.loads.clear();
  windows.missing = {"themes/frost/quovin-silver-open"};
  // "teal" is no known frost colour and falls back to silver, which is why silver images are
  // loaded below. "motion" set to true means reduced motion.
  const Json settings = {{"theme", "frost"}, {"frostColor", "teal"}, {"motion", true}};
  const test::Answer answer = h.post({{"method", "savePreferences"},
                                      {"payload", {{"preferences", {{"settings", settings}}}}},
                                      {"epoch", h.app->panel().state().stateEpoch}});
  ASSERT_FALSE(answer.error) << *answer.error;
  EXPECT_EQ(windows.loads, (std::vector<std::string>{"themes/frost/quovin-silver-closed",
                                                     "themes/frost/quovin-silver-open"}));
  Orb& orb = orbOf(h);
  EXPECT_EQ(orb.theme(), "frost");
  EXPECT_TRUE(orb.reduceMotion());
  ASSERT_NE(orb.image(), nullptr);
  EXPECT_EQ(orb.openImage(), nullptr) << "missing: the closed image stands in";
  EXPECT_TRUE(orb.disclosure().expanded);
  EXPECT_FALSE(orb.animating()) << "a theme change jumps";

  // Every state publication loads the images again, even with nothing changed.
  windows.loads.clear();
  h.app->panel().publishState(false);
  EXPECT_EQ(windows.loads.size(), 2u);

  h.setTheme("retro");
  windows.loads.clear();
  h.app->panel().publishState(false);
  EXPECT_EQ(windows.loads,
            (std::vector<std::string>{"themes/retro/launcher", "themes/retro/launcher-press"}));
  h.setTheme("pink");
  windows.loads.clear();
  h.app->panel().publishState(false);
  // Pink names a single image, and empty names cause no load. The pressed image left from retro
  // has to be cleared, or pink would be drawn with it.
  EXPECT_EQ(windows.loads, std::vector<std::string>{"keycap"});
  EXPECT_EQ(orb.pressedImage(), nullptr);
}

TEST(LauncherWindow, ResetGoesToTheDefaultAndKeepsTheRememberedPlace) {
  AppHarness h;
  test::FakeLauncherWindow& launcher = *h.fakes.launcher();
  launcher.drag({1380, 430}, {500, 300});
  // The window moves by the pointer's travel of (-880, -130): 1352 - 880 = 472 and 403.5 - 130 =
  // 273.5.
  EXPECT_EQ(launcher.frame().origin(), (Point{472, 273.5}));
  EXPECT_EQ(h.fakes.defaults.values.at("orbX"), 472);
  EXPECT_EQ(h.fakes.panel()->visible, true) << "a drag is no click";

  h.app->launcher().resetOrb();
  EXPECT_EQ(launcher.frame().origin(), (Point{1352, 403.5}));
  // The reset moves only the window, so the next launch would read the dragged place again.
  EXPECT_EQ(h.fakes.defaults.values.at("orbX"), 472);
  EXPECT_EQ(h.fakes.defaults.values.at("orbY"), 273.5);
}

TEST(LauncherCommands, GlassAndSoundsThroughTheBridge) {
  AppHarness h;
  const Json regions = Json::array({{{"x", 0}, {"y", 0}, {"width", 100}, {"height", 40}}});
  EXPECT_EQ(
      h.post({{"method", "glass"}, {"payload", {{"theme", "frost"}, {"regions", regions}}}}).result,
      Json(true));
  ASSERT_EQ(h.fakes.panel()->glassPatches.size(), 1u);
  // Regions are measured from the top and frames from the bottom: in a panel 662 high, a region at
  // y = 0 with height 40 lands at 662 - 40 = 622.
  EXPECT_EQ(h.fakes.panel()->glassPatches[0]->frame, (Rect{0, 622, 100, 40}));
  // A payload that is not an object still succeeds, and it removes the patches set before.
  EXPECT_EQ(h.post({{"method", "glass"}, {"payload", "x"}}).result, Json(true));
  EXPECT_TRUE(h.fakes.panel()->glassPatches.empty());

  const auto sound = [&](const Json& payload) {
    return h.post({{"method", "interfaceSound"}, {"payload", payload}});
  };
  EXPECT_EQ(sound({{"cue", "tap"}}).result, Json(false)) << "no theme yet";
  EXPECT_EQ(sound({{"cue", "boom"}}).error, kUnknownSoundCue);
  EXPECT_EQ(sound(Json::object()).error, kUnknownSoundCue);
  // An unknown cue is refused before its settings are applied.
  EXPECT_EQ(sound({{"cue", 3}, {"settings", {{"theme", "frost"}}}}).error, kUnknownSoundCue);
  // Still false, which shows that the refused call above left no frost theme behind. A known cue
  // that cannot be played is a plain false, not an error.
  EXPECT_EQ(sound({{"cue", "tap"}}).result, Json(false));
  EXPECT_EQ(sound({{"cue", "tap"}, {"settings", {{"theme", "frost"}}}}).result, Json(true));
  EXPECT_EQ(h.fakes.soundClips.playing()->name, "themes/frost/button-tap.wav");
  EXPECT_EQ(h.post({{"method", "interfaceSoundSettings"}, {"payload", {{"theme", "mono"}}}}).result,
            Json(true));
  // Switching to mono also stops the clip that was playing.
  EXPECT_EQ(h.fakes.soundClips.playing(), nullptr);
  EXPECT_EQ(h.post({{"method", "interfaceSoundSettings"}, {"payload", "frost"}}).result,
            Json(true));
}

TEST(LauncherCommands, TheLaunchAppliesTheStoredSoundSettings) {
  AppHarness stored([](FakePlatform& fakes) { (void)fakes; });
  stored.setTheme("mochi");
  // A second controller over the same store launches with the saved settings.
  FakePlatform& fakes = stored.fakes;
  // The first app goes before the second is built, so the two never share the platform. The fakes
  // belong to the harness and outlive both.
  stored.app.reset();
  AppDelegate app(fakes.platform());
  app.applicationDidFinishLaunching();
  EXPECT_EQ(app.launcher().state().interfaceSounds->currentTheme(), InterfaceSounds::Theme::mochi);
  EXPECT_TRUE(app.launcher().state().interfaceSounds->enabled());
}

} // namespace
} // namespace zindle::launcher_controller_test
