#include "launcher/glass_background.h"

#include "support/fake_panel_window.h"
#include "support/print_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zindle::glass_background_test {
namespace {

Json region(double x, double y, double w, double h) {
  return {{"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

TEST(GlassRegion, AcceptsOnlyWhatTheRulesAllowAndFlipsY) {
  struct Case {
    const char* name;
    Json page;
    std::optional<Rect> rect;
    std::array<double, 4> radii{};
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Json withRadii = region(0, 0, 12, 8);
  withRadii["radii"] = {10, 10, 10, 10};
  Json threeRadii = region(0, 0, 100, 100);
  threeRadii["radii"] = {1, 2, 3};
  Json negative = region(0, 0, 100, 100);
  negative["radii"] = {1, -2, 3, 4};
  Json infinite = region(0, 0, 100, 100);
  infinite["radii"] = {1, std::numeric_limits<double>::infinity(), 3, 4};
  Json mixed = region(0, 0, 100, 100);
  mixed["radii"] = {1, "2", 3, 4};
  Json notArray = region(0, 0, 100, 100);
  notArray["radii"] = 8;
  Json textX = region(0, 0, 10, 10);
  textX["x"] = "0";
  const Case cases[] = {
      {"top of a 662-point view", region(0, 0, 100, 40), Rect{0, 622, 100, 40}},
      {"radii clamped to half the smaller side", withRadii, Rect{0, 654, 12, 8}, {4, 4, 4, 4}},
      {"no radii: square corners", region(10, 20, 30, 40), Rect{10, 602, 30, 40}},
      {"radii of another type: square corners", notArray, Rect{0, 562, 100, 100}},
      {"radii with a non-number: square corners", mixed, Rect{0, 562, 100, 100}},
      {"three radii", threeRadii, std::nullopt},
      {"a negative radius", negative, std::nullopt},
      {"an infinite radius", infinite, std::nullopt},
      {"x at the limit", region(-10000, 0, 10, 10), Rect{-10000, 652, 10, 10}},
      {"x past it", region(-10000.5, 0, 10, 10), std::nullopt},
      {"y past it", region(0, 10001, 10, 10), std::nullopt},
      {"width 0", region(0, 0, 0, 10), std::nullopt},
      {"height past the limit", region(0, 0, 10, 10000.5), std::nullopt},
      {"the largest region", region(0, 0, 10000, 10000), Rect{0, -9338, 10000, 10000}},
      {"not a number", region(nan, 0, 10, 10), std::nullopt},
      {"a string", textX, std::nullopt},
      {"missing height", Json{{"x", 0}, {"y", 0}, {"width", 10}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto made = GlassRegion::make(c.page, 662);
    ASSERT_EQ(made.has_value(), c.rect.has_value());
    if (!made)
      continue;
    EXPECT_EQ(made->rect, *c.rect);
    EXPECT_EQ(made->radii, c.radii);
  }
}

TEST(GlassRegion, TheOutlineHasQuadraticCornersAsCubics) {
  GlassRegion r;
  r.rect = {0, 0, 30, 20};
  r.radii = {6, 0, 3, 9};
  const Path path = r.maskPath();
  ASSERT_EQ(path.size(), 10u);
  using K = PathElement::Kind;
  EXPECT_EQ(path[0], (PathElement{K::move, {6, 20}, {}, {}}));
  EXPECT_EQ(path[1], (PathElement{K::line, {30, 20}, {}, {}}));
  // A zero radius makes a corner curve of no size.
  EXPECT_EQ(path[2], (PathElement{K::curve, {30, 20}, {30, 20}, {30, 20}}));
  EXPECT_EQ(path[3], (PathElement{K::line, {30, 3}, {}, {}}));
  // From (30, 3) to (27, 0) around control (30, 0): c1 = p + 2/3 (q - p), c2 = e + 2/3 (q - e).
  EXPECT_EQ(path[4], (PathElement{K::curve, {27, 0}, {30, 1}, {29, 0}}));
  EXPECT_EQ(path[5], (PathElement{K::line, {9, 0}, {}, {}}));
  EXPECT_EQ(path[6], (PathElement{K::curve, {0, 9}, {3, 0}, {0, 3}}));
  EXPECT_EQ(path[7], (PathElement{K::line, {0, 14}, {}, {}}));
  EXPECT_EQ(path[8], (PathElement{K::curve, {6, 20}, {0, 18}, {2, 20}}));
  EXPECT_EQ(path[9].kind, K::close);
}

struct GlassFixture {
  GlassFixture()
      : panel(delegate, nullptr, "Zindle", {462, 662}, std::nullopt),
        glass([this] { return panel.addGlassPatch(); },
              [this] { return panel.contentSize().height; }) {}

  struct NoDelegate : PanelWindowDelegate {
    void windowDidResize() override {}
    void windowDidMiniaturize() override {}
    void windowDidDeminiaturize() override {}
    bool windowShouldClose() override { return false; }
  } delegate;
  test::FakePanelWindow panel;
  GlassBackground glass;
};

Json frost(Json regions) {
  return {{"theme", "frost"}, {"regions", std::move(regions)}};
}

TEST(GlassBackground, PatchesFollowTheRegionsAndAreReusedByPlace) {
  GlassFixture f;
  f.glass.update(frost({region(0, 0, 100, 40), region(0, 0, 0, 40), region(10, 100, 50, 50)}));
  ASSERT_EQ(f.panel.glassPatches.size(), 2u) << "the invalid middle region is dropped";
  EXPECT_EQ(f.panel.glassPatches[0]->frame, (Rect{0, 622, 100, 40}));
  EXPECT_EQ(f.panel.glassPatches[1]->frame, (Rect{10, 512, 50, 50}));
  EXPECT_EQ(f.panel.glassPatches[1]->alpha, 1);
  EXPECT_EQ(f.panel.glassPatches[1]->mask.size(), 10u);

  f.glass.update(frost(
      {region(1, 1, 10, 10), region(2, 2, 10, 10), region(3, 3, 10, 10), region(4, 4, 10, 10)}));
  ASSERT_EQ(f.panel.glassPatches.size(), 4u);
  EXPECT_EQ(f.panel.glassPatchesMade, 4) << "the two patches there are reused";
  EXPECT_EQ(f.panel.glassPatches[0]->serial, 1);
  EXPECT_EQ(f.panel.glassPatches[0]->frame, (Rect{1, 651, 10, 10}));

  // Fewer regions cut the surplus from the end.
  f.glass.update(frost({region(5, 5, 10, 10)}));
  ASSERT_EQ(f.panel.glassPatches.size(), 1u);
  EXPECT_EQ(f.panel.glassPatches[0]->serial, 1);
  EXPECT_EQ(f.panel.glassPatches[0]->frame, (Rect{5, 647, 10, 10}));
}

TEST(GlassBackground, AnythingButFrostWithUpToFourRegionsClearsTheGlass) {
  const Json four =
      Json::array({region(0, 0, 1, 1), region(0, 0, 1, 1), region(0, 0, 1, 1), region(0, 0, 1, 1)});
  Json five = four;
  five.push_back(region(0, 0, 1, 1));
  struct Case {
    const char* name;
    Json payload;
  };
  const Case cases[] = {
      {"five regions", frost(five)},
      {"theme mono", {{"theme", "mono"}, {"regions", four}}},
      {"no theme", {{"regions", four}}},
      {"no regions", {{"theme", "frost"}}},
      {"regions not a list", frost(Json::object())},
      {"a region that is not a dictionary", frost({region(0, 0, 1, 1), 3})},
      {"not a dictionary", Json::array()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlassFixture f;
    f.glass.update(frost(four));
    ASSERT_EQ(f.panel.glassPatches.size(), 4u);
    f.glass.update(c.payload);
    EXPECT_TRUE(f.panel.glassPatches.empty());
    EXPECT_EQ(f.glass.patchCount(), 0u);
  }
}

} // namespace
} // namespace zindle::glass_background_test
