/*
 * Checks on plain numbers the two calculations behind a change of panel layout: resizedContentSize
 * gives the new content size, and frameOriginInside places a frame of a given size in the visible
 * area. y grows upward, so an origin is the bottom left corner and keeping the top edge means
 * changing y.
 */
#include "bridge/panel_layout.h"

#include "support/print_geometry.h"

#include <gtest/gtest.h>

namespace zindle::panel_layout_test {
namespace {

TEST(PanelLayout, AddedWidthStaysOnTopOfTheNewBase) {
  struct Case {
    const char* name;
    std::optional<Size> content;
    double oldBase, newBase;
    Size size;
  };
  // The width is the new base plus whatever the content had beyond the old one: 500 - 462 = 38, so
  // 720 + 38 = 758. A shortfall counts as zero, so 430 under a base of 462 gives just 438. The
  // height is kept but is at least 662.
  const Case cases[] = {
      {"unresized, wider base", Size{462, 662}, 462, 720, {720, 662}},
      {"widened by hand first", Size{500, 662}, 462, 720, {758, 662}},
      {"back to the usual base", Size{720, 662}, 720, 462, {462, 662}},
      {"narrower than the old base adds nothing", Size{430, 662}, 462, 438, {438, 662}},
      {"a taller panel keeps its height", Size{462, 800}, 462, 712, {712, 800}},
      {"a lower one is raised to the panel's height", Size{462, 500}, 462, 462, {462, 662}},
      {"no content area", std::nullopt, 462, 712, {712, 662}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resizedContentSize(c.content, c.oldBase, c.newBase), c.size);
  }
}

TEST(PanelLayout, TheTopRightCornerStaysAndTheFrameStaysInside) {
  const Rect screen = {0, 0, 1440, 875};
  struct Case {
    const char* name;
    Rect frame;
    Size size;
    Rect visible;
    Point origin;
  };
  // The top right corner is kept first: 900 + 462 - 720 = 642 across, 200 + 662 - 700 = 162 up.
  // Then the origin is pulled inside: from 1300 it would be 1042, but the limit is 1440 - 720 =
  // 720. If the frame is larger than the area, the left and bottom edges win.
  const Case cases[] = {
      {"wider: the right edge stays", {900, 200, 462, 662}, {720, 662}, screen, {642, 200}},
      {"narrower: the right edge stays", {600, 200, 720, 662}, {462, 662}, screen, {858, 200}},
      {"taller: the top edge stays", {900, 200, 462, 662}, {462, 700}, screen, {900, 162}},
      {"past the right edge: moved left to fit",
       {1300, 200, 462, 662},
       {720, 662},
       screen,
       {720, 200}},
      {"below the bottom: raised", {900, -100, 462, 662}, {462, 700}, screen, {900, 0}},
      {"wider than the area: on its left edge",
       {900, 200, 462, 662},
       {1600, 662},
       screen,
       {0, 200}},
      {"taller than the area: on its bottom edge",
       {900, 200, 462, 662},
       {462, 1000},
       screen,
       {900, 0}},
      {"an area away from the origin",
       {2000, 300, 462, 662},
       {720, 662},
       {1440, 100, 1920, 1000},
       {1742, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frameOriginInside(c.frame, c.size, c.visible), c.origin);
  }
}

} // namespace
} // namespace zindle::panel_layout_test
