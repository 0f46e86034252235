/*
 * Posts layout and hide messages as the page would and checks what becomes of the fake panel
 * window. A layout payload selects a base width; the panel takes it plus any width the user added
 * by hand, keeps its top right corner where it can, stays in the visible area, and has its drag
 * strip placed anew. The added width is measured against the base set by the previous message, so
 * the order of posts in a test matters.
 */
#include "app/app_delegate.h"

#include "bridge/panel_controller.h"
#include "bridge/window_drag_strip.h"
#include "support/app_harness.h"
#include "support/print_geometry.h"

#include <gtest/gtest.h>

namespace zindle::layout_command_test {
namespace {

using test::AppHarness;

TEST(LayoutCommand, ThePageViewChoosesTheBaseWidthAndTheStrip) {
  struct Case {
    Json payload;
    double width;
    bool stripHidden;
  };
  // When several keys are true, settings wins over expanded and expanded over collapsed. Only a
  // JSON true counts: the string "true", the number 1 and null all leave the usual 462.
  const Case cases[] = {
      {Json::object(), 462, false},
      {{{"settings", true}}, 720, true},
      {{{"settings", true}, {"expanded", true}, {"collapsed", true}}, 720, true},
      {{{"expanded", true}}, 712, false},
      {{{"expanded", true}, {"collapsed", true}}, 712, false},
      {{{"collapsed", true}}, 438, false},
      {{{"settings", "true"}, {"expanded", 1}, {"collapsed", nullptr}}, 462, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload.dump());
    AppHarness h;
    test::FakePanelWindow& panel = *h.fakes.panel();
    h.fakes.panel()->dragStripHidden = !c.stripHidden; // the command sets it either way
    const Rect before = panel.frame();

    const test::Answer answer = h.post({{"method", "layout"}, {"payload", c.payload}});
    EXPECT_EQ(answer.result, Json(true));
    EXPECT_FALSE(answer.error);

    EXPECT_EQ(h.app->panel().state().layoutBaseWidth, c.width);
    // Nothing has been added by hand in a fresh harness, so the content is exactly as large as the
    // minimum.
    EXPECT_EQ(panel.minimumSize, (Size{c.width, 662}));
    EXPECT_EQ(panel.contentSize(), (Size{c.width, 662}));
    EXPECT_EQ(panel.frame().maxX(), before.maxX()) << "the right edge stays";
    EXPECT_EQ(panel.frame().maxY(), before.maxY()) << "the top edge stays";
    EXPECT_EQ(panel.dragStripHidden, c.stripHidden);
    EXPECT_EQ(panel.dragStrip, WindowDragStrip::dragFrame({0, 0, c.width, 662}, c.width));
  }
}

TEST(LayoutCommand, WidthAddedByHandIsKeptAndThePanelStaysOnScreen) {
  AppHarness h;
  test::FakePanelWindow& panel = *h.fakes.panel();
  // The usual base is 462, so this adds 38 points by hand. Settings then gives 720 + 38 = 758, and
  // as the right edge stays at 900 + 500 = 1400, x becomes 1400 - 758 = 642.
  panel.userResize({500, 662});
  panel.setFrameOrigin({900, 100});

  h.post({{"method", "layout"}, {"payload", {{"settings", true}}}});
  EXPECT_EQ(panel.frame(), (Rect{642, 100, 758, 662}));
  // Measured inside the content with y growing upward: the strip is 28 high and ends at the top,
  // 634 + 28 = 662, and stops 12 points short of the right edge, 326 + 420 = 746 of 758.
  EXPECT_EQ(panel.dragStrip, (Rect{326, 634, 420, 28}));

  // Back to the usual view: the added 38 points stay.
  h.post({{"method", "layout"}, {"payload", Json::object()}});
  EXPECT_EQ(panel.frame(), (Rect{900, 100, 500, 662}));
  EXPECT_FALSE(panel.dragStripHidden);

  // Near the right edge of the work area (1440 wide) a wider panel moves left.
  panel.setFrameOrigin({1440 - 500, 100});
  h.post({{"method", "layout"}, {"payload", {{"expanded", true}}}});
  // The 38 points still count: 712 + 38 = 750.
  EXPECT_EQ(panel.frame(), (Rect{1440 - 750, 100, 750, 662}));

  // One wider than the work area starts at its left edge.
  h.fakes.panel()->visibleRect = Rect{0, 0, 700, 875};
  h.post({{"method", "layout"}, {"payload", {{"settings", true}}}});
  // Fitting the right edge of 758 points into 700 would put x at -58; the left edge takes
  // precedence and the excess hangs over on the right.
  EXPECT_EQ(panel.frame().x, 0);
}

TEST(HideCommand, HidesThePanelAndAnswersTrue) {
  AppHarness h;
  const test::Answer answer = h.post({{"method", "hide"}});
  EXPECT_EQ(answer.result, Json(true));
  EXPECT_FALSE(h.fakes.panel()->visible);
  // Hiding keeps the one window there is and makes no other.
  EXPECT_EQ(h.fakes.fakePanels.made.size(), 1u);
  EXPECT_EQ(h.web().evaluated,
            std::vector<std::string>{"window.dispatchEvent(new Event('quovin-lock'))"})
      << "protected content is locked; the page is not told it resumed";
}

} // namespace
} // namespace zindle::layout_command_test
