/*
 * Checks, over a table of panel bounds and base widths, the frame computed for the strip along the
 * top edge.
 */
#include "bridge/window_drag_strip.h"

#include "support/print_geometry.h"

#include <gtest/gtest.h>

namespace zindle::window_drag_strip_test {
namespace {

TEST(WindowDragStrip, LiesAlongTheTopEdgeShortOfTheRight) {
  struct Case {
    const char* name;
    Rect bounds;
    double base;
    Rect frame;
  };
  // The rows fit a left inset of max(80, base - 394) and a right margin of 12: base 720 gives 326,
  // and bounds of 758 leave 758 - 326 - 12 = 420. Inset, width and height are cut to what the
  // bounds allow.
  const Case cases[] = {
      {"usual panel", {0, 0, 462, 662}, 462, {80, 634, 370, 28}},
      {"settings width", {0, 0, 720, 662}, 720, {326, 634, 382, 28}},
      {"expanded width", {0, 0, 712, 662}, 712, {318, 634, 382, 28}},
      {"collapsed keeps the least inset", {0, 0, 438, 662}, 438, {80, 634, 346, 28}},
      {"widened by hand", {0, 0, 758, 662}, 720, {326, 634, 420, 28}},
      {"bounds not at the origin", {10, 20, 462, 662}, 462, {90, 654, 370, 28}},
      {"narrower than the inset", {0, 0, 60, 662}, 462, {60, 634, 0, 28}},
      {"only the margin left", {0, 0, 90, 662}, 462, {80, 634, 0, 28}},
      {"lower than the strip", {0, 0, 462, 20}, 462, {80, 0, 370, 20}},
      {"no height", {0, 0, 462, 0}, 462, {80, 0, 370, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WindowDragStrip::dragFrame(c.bounds, c.base), c.frame);
  }
}

} // namespace
} // namespace zindle::window_drag_strip_test
