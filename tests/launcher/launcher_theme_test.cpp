/*
 * Checks the launcher's pure functions, which turn settings into a look, a look into image names,
 * and screen rectangles into window origins. Each takes plain values and returns a plain value, so
 * the cases are tables and no window or app is needed. The two halves meet only in the launcher:
 * theme and frost colour choose the pictures, while remembered, default and clamped origins choose
 * the place that the panel is then set beside.
 */
#include "launcher/launcher_theme.h"

#include "support/print_geometry.h"

#include <gtest/gtest.h>

#include <set>

namespace zindle::launcher_theme_test {
namespace {

TEST(LauncherTheme, SettingsFallBackToMonoAndSilver) {
  struct Case {
    const char* name;
    Json settings;
    std::string theme;
    FrostColor frost;
    bool reduceMotion;
  };
  // Each key falls back by itself: a bad colour leaves a good theme standing, and the reverse.
  // Types are not converted, so 1 for "motion" does not count as true.
  const Case cases[] = {
      {"nothing", Json::object(), "mono", FrostColor::silver, false},
      {"frost gold",
       {{"theme", "frost"}, {"frostColor", "gold"}},
       "frost",
       FrostColor::gold,
       false},
      {"unknown theme", {{"theme", "neon"}}, "mono", FrostColor::silver, false},
      {"theme not a string", {{"theme", 3}}, "mono", FrostColor::silver, false},
      {"colour is case-sensitive",
       {{"theme", "frost"}, {"frostColor", "Gold"}},
       "frost",
       FrostColor::silver,
       false},
      {"colour not a string", {{"frostColor", true}}, "mono", FrostColor::silver, false},
      {"motion", {{"theme", "retro"}, {"motion", true}}, "retro", FrostColor::silver, true},
      {"motion not a Boolean", {{"motion", 1}}, "mono", FrostColor::silver, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LauncherLook look = launcherLook(&c.settings);
    EXPECT_EQ(look.theme, c.theme);
    EXPECT_EQ(look.frost, c.frost);
    EXPECT_EQ(look.reduceMotion, c.reduceMotion);
  }
  // Null settings are allowed and give the same theme as an empty object.
  EXPECT_EQ(launcherLook(nullptr).theme, "mono");
}

TEST(LauncherTheme, ImagesOfEachTheme) {
  struct Case {
    std::string theme;
    FrostColor frost;
    std::string image, pressed, open;
  };
  // Mono is given gold on purpose: the colour enters the names for frost only. An empty name means
  // the theme has no such image.
  const Case cases[] = {
      {"mono", FrostColor::gold, "themes/mono/launcher", "", ""},
      {"pink", FrostColor::silver, "keycap", "", ""},
      {"frost", FrostColor::violet, "themes/frost/quovin-violet-closed", "",
       "themes/frost/quovin-violet-open"},
      {"mochi", FrostColor::silver, "themes/mochi/launcher", "themes/mochi/launcher-press", ""},
      {"retro", FrostColor::silver, "themes/retro/launcher", "themes/retro/launcher-press", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme);
    const LauncherImageNames names = launcherImageNames(c.theme, c.frost);
    EXPECT_EQ(names.image, c.image);
    EXPECT_EQ(names.pressedImage, c.pressed);
    EXPECT_EQ(names.openImage, c.open);
  }
  const auto all = allLauncherImageNames();
  EXPECT_EQ(all.size(), 16u);
  // The set drops duplicates, so equal sizes prove that no name is listed twice.
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 16u);
}

TEST(LauncherPlacement, RememberedOriginOnlyWhereAScreenHoldsTheWholeLauncher) {
  const std::vector<Rect> screens = {{0, 0, 1440, 875}, {1440, 100, 1920, 1000}};
  struct Case {
    const char* name;
    std::optional<double> x, y;
    std::optional<Point> origin;
  };
  // Edges are inclusive: 1372 + 68 = 1440 and 807 + 68 = 875 still fit. A launcher across the seam
  // between two screens is held by neither. The missing halves differ: without y the place is at
  // 0, without x there is none.
  const Case cases[] = {
      {"nothing remembered", std::nullopt, std::nullopt, std::nullopt},
      {"on the first screen", 100, 200, Point{100, 200}},
      {"on the second screen", 3000, 500, Point{3000, 500}},
      {"touching the edges", 1372, 807, Point{1372, 807}},
      {"x without y is at the bottom", 100, std::nullopt, Point{100, 0}},
      {"y without x is nothing", std::nullopt, 200, std::nullopt},
      {"half off every screen", 1400, 400, std::nullopt},
      {"below the second screen's work area", 2000, 50, std::nullopt},
      {"a display no longer attached", 5000, 300, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rememberedOrbOrigin(c.x, c.y, screens), c.origin);
  }
  EXPECT_EQ(rememberedOrbOrigin(100, 100, {}), std::nullopt);
  EXPECT_EQ(defaultOrbOrigin({0, 0, 1440, 875}), (Point{1352, 403.5}));
  EXPECT_EQ(defaultOrbOrigin({1440, 100, 1920, 1000}), (Point{3272, 566}));
  // Clamping moves each axis alone into the range from 0 to 1440 - 68 = 1372 and from 0 to 875 -
  // 68 = 807.
  EXPECT_EQ(clampedOrbOrigin({-30, 900}, {0, 0, 1440, 875}), (Point{0, 807}));
  EXPECT_EQ(clampedOrbOrigin({1400, -5}, {0, 0, 1440, 875}), (Point{1372, 0}));
}

TEST(LauncherPlacement, ThePanelGoesLeftOfTheLauncherPinnedInsideTheWorkArea) {
  const Rect visible = {0, 0, 1440, 875};
  struct Case {
    const char* name;
    Size panel;
    std::optional<Rect> orb;
    Point origin;
  };
  // The panel sits 8 left of the launcher, 1352 - 8 - 462 = 882, with centres level, 403.5 + 34 -
  // 331 = 106.5. Near the top, y = 503 is cut to 875 - 662 - 6 = 207. When the panel is too large
  // for both margins the lower one wins, so 900 high gives y = 6 and not -31.
  const Case cases[] = {
      {"beside the default place", {462, 662}, Rect{1352, 403.5, 68, 68}, {882, 106.5}},
      {"wider than the room on the left", {462, 662}, Rect{200, 400, 68, 68}, {6, 103}},
      {"launcher near the top", {462, 662}, Rect{1352, 800, 68, 68}, {882, 207}},
      {"taller than the work area", {462, 900}, Rect{1352, 400, 68, 68}, {882, 6}},
      {"wider than the work area", {1500, 662}, Rect{1352, 400, 68, 68}, {6, 103}},
      {"no launcher: the work area stands in", {462, 662}, std::nullopt, {6, 106.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(positionBesideOrb(visible, c.panel, c.orb), c.origin);
  }
}

} // namespace
} // namespace zindle::launcher_theme_test
