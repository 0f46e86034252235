#include "launcher/launcher_interaction.h"

#include <gtest/gtest.h>

namespace zindle::launcher_interaction_test {
namespace {

TEST(LauncherInteraction, OnlyAMovePastFourPointsIsADrag) {
  struct Case {
    const char* name;
    std::vector<double> moves;
    bool click;
  };
  const Case cases[] = {
      {"no move", {}, true},
      {"exactly the threshold", {4.0}, true},
      {"just past it", {4.01}, false},
      {"past it and back", {5, 0}, false},
      {"small moves only", {1, 3.9, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherInteraction interaction;
    interaction.begin();
    for (double d : c.moves)
      interaction.move(d);
    EXPECT_EQ(interaction.isDragging, !c.click);
    EXPECT_EQ(interaction.end(), c.click);
    EXPECT_FALSE(interaction.isPressed || interaction.isDragging) << "back to idle";
  }
  // An up without a down is no click.
  LauncherInteraction idle;
  EXPECT_FALSE(idle.end());
}

TEST(LauncherDisclosure, EasesAndReversesFromWhereItIs) {
  LauncherDisclosure d;
  d.setExpanded(true, 10, true);
  EXPECT_TRUE(d.isAnimating(10));
  EXPECT_DOUBLE_EQ(d.progress(10), 0);
  EXPECT_NEAR(d.progress(10.09), 0.5, 1e-12) << "smoothstep is symmetric";
  EXPECT_NEAR(d.progress(10.045), 0.15625, 1e-12);
  EXPECT_DOUBLE_EQ(d.progress(10.18), 1);
  EXPECT_DOUBLE_EQ(d.progress(99), 1);
  EXPECT_FALSE(d.isAnimating(10.18));

  // A second request for the same state does not restart the run.
  LauncherDisclosure twice;
  twice.setExpanded(true, 10, true);
  twice.setExpanded(true, 10.1, true);
  EXPECT_DOUBLE_EQ(twice.started, 10);
  EXPECT_FALSE(twice.isAnimating(10.18));

  // Closing in mid-run continues from the current picture and ends 0.18 s later.
  LauncherDisclosure reversed;
  reversed.setExpanded(true, 10, true);
  reversed.setExpanded(false, 10.045, true);
  EXPECT_NEAR(reversed.progress(10.045), 0.15625, 1e-12);
  EXPECT_TRUE(reversed.isAnimating(10.2));
  EXPECT_NEAR(reversed.progress(10.225), 0, 1e-12);
  EXPECT_FALSE(reversed.isAnimating(10.225));

  // Without animation it jumps, whatever it was.
  LauncherDisclosure jump;
  jump.setExpanded(true, 10, true);
  jump.setExpanded(true, 10.05, false);
  EXPECT_DOUBLE_EQ(jump.progress(10.05), 1);
  EXPECT_FALSE(jump.isAnimating(10.05));
}

} // namespace
} // namespace zindle::launcher_interaction_test
