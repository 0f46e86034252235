/*
 * Exercises the launcher button by itself, with fakes for clock, scheduler, defaults, screens and
 * window. Pointer events enter through the fake window, and the orb answers by calling activate,
 * moving the window or storing its place. Expanding starts a disclosure run, which a repeating
 * timer redraws until it ends. What is painted comes from orbDrawing, a function of the look state
 * alone, so pictures are compared as lists of steps. Time passes only when the scheduler is
 * advanced, which makes every fade exact.
 */
#include "launcher/orb.h"

#include "support/fake_clock.h"
#include "support/fake_launcher_window.h"
#include "support/in_memory_defaults.h"
#include "support/manual_scheduler.h"
#include "support/print_geometry.h"

#include <gtest/gtest.h>

namespace zindle::orb_test {
namespace {

using Kind = OrbDrawStep::Kind;
using Slot = OrbDrawStep::Slot;

// A button in its window on one screen, with images of every slot unless told.
struct OrbFixture {
  // The window is made with the orb and then handed back to it, so both calls are needed. Moving
  // it to the default place gives the drag cases a known start.
  explicit OrbFixture(const std::string& theme = "mono") {
    orb.setTheme(theme);
    window = windows.makeWindow(orb, {68, 68});
    orb.setWindow(window.get());
    fake().setFrameOrigin({1352, 403.5});
    orb.activate = [this] { ++activations; };
  }
  // The most recently made window, so at least one must exist.
  test::FakeLauncherWindow& fake() { return *windows.made.back(); }
  // Until this is called the orb has no images. A false leaves that slot null, which is how the
  // fallbacks are reached.
  void withImages(bool image, bool pressed, bool open) {
    const auto make = [](bool present, const char* name) -> std::shared_ptr<LauncherImage> {
      if (!present)
        return nullptr;
      return std::make_shared<test::FakeLauncherImage>(name, Size{68, 68});
    };
    orb.setImages(make(image, "image"), make(pressed, "pressed"), make(open, "open"));
  }
  // Counts redraws while time advances, so a finished or missing timer shows up as 0.
  int frameTicks(double seconds) {
    int ticks = 0;
    const int before = fake().redraws;
    scheduler.advance(Duration(seconds));
    ticks = fake().redraws - before;
    return ticks;
  }

  // Order matters here: members are built from top to bottom, and the scheduler needs the clock,
  // the window factory the screens, and the orb all of them. The window comes after the orb so
  // that it is destroyed first.
  test::FakeClock clock;
  test::ManualScheduler scheduler{clock};
  test::InMemoryDefaults defaults;
  test::FakeScreens screens;
  test::FakeLauncherWindows windows{screens};
  Orb orb{{scheduler, clock, defaults, screens, windows}};
  std::unique_ptr<LauncherWindow> window;
  int activations = 0;
};

TEST(Orb, FrostCrossFadesAtSixtyFramesAndTheTimerEndsItself) {
  OrbFixture f("frost");
  f.withImages(true, false, true);
  f.orb.setExpanded(true, true);
  EXPECT_TRUE(f.orb.animating());
  EXPECT_EQ(f.scheduler.activeTimers(), 1u);
  EXPECT_EQ(f.orb.label(), kOrbCloseLabel);
  EXPECT_EQ(f.fake().label, kOrbCloseLabel);
  EXPECT_EQ(f.fake().toolTip, kOrbCloseToolTip);

  // Half way: the closed image at 0.5, the open one at 0.5.
  f.scheduler.advance(Duration(0.09));
  const OrbDrawing half = f.orb.drawing();
  ASSERT_EQ(half.size(), 2u);
  EXPECT_EQ(half[0].slot, Slot::image);
  EXPECT_NEAR(half[0].alpha, 0.5, 0.05);
  EXPECT_EQ(half[1].slot, Slot::openImage);
  EXPECT_NEAR(half[1].alpha, 0.5, 0.05);
  // Inside the bounds inset by 3, scaled to fit: a 68-point image becomes 62.
  EXPECT_EQ(half[0].rect, (Rect{3, 3, 62, 62}));

  // The run ends 0.18 s after it began, with a tick or two of slack, then no more ticks.
  const int ticks = f.frameTicks(0.12);
  EXPECT_GE(ticks, 4);
  EXPECT_LE(ticks, 6);
  EXPECT_FALSE(f.orb.animating());
  EXPECT_EQ(f.scheduler.activeTimers(), 0u);
  EXPECT_DOUBLE_EQ(f.orb.drawing()[1].alpha, 1);
  // A timer left running would go on redrawing an idle button.
  EXPECT_EQ(f.frameTicks(1), 0);
}

TEST(Orb, AReversalContinuesAndASecondExpandDoesNotRestart) {
  OrbFixture f("frost");
  f.withImages(true, false, false);
  f.orb.setExpanded(true, true);
  f.scheduler.advance(Duration(0.05));
  f.orb.setExpanded(true, true);
  EXPECT_DOUBLE_EQ(f.orb.disclosure().started, 1000) << "the first call's run goes on";
  // Now 0.19 s after the first call. Had the second call restarted the run at 0.05 s, it would
  // last until 0.23 s and still be animating.
  f.scheduler.advance(Duration(0.14));
  EXPECT_FALSE(f.orb.animating()) << "ended at the first call's time";

  f.orb.setExpanded(false, true);
  f.scheduler.advance(Duration(0.045));
  const double mid = f.orb.disclosure().progress(f.clock.uptime().count());
  f.orb.setExpanded(true, true); // opened again in mid-close
  // A quarter of the way through closing, smoothstep gives 0.15625, so the new run starts from
  // about 0.84 and the picture does not leap.
  EXPECT_DOUBLE_EQ(f.orb.disclosure().from, mid);
  // Without an open image the closed one fades back in over itself.
  EXPECT_EQ(f.orb.drawing()[1].slot, Slot::image);
  f.scheduler.advance(Duration(0.2)); // the run's end and the tick after it
  EXPECT_FALSE(f.orb.animating());
}

TEST(Orb, EveryOtherCaseJumps) {
  struct Case {
    const char* name;
    std::string theme;
    bool reduceMotion, desktopReduces, animated;
  };
  const Case cases[] = {
      {"mono", "mono", false, false, true},
      {"retro", "retro", false, false, true},
      {"the user's reduce motion", "frost", true, false, true},
      {"the desktop's reduce motion", "frost", false, true, true},
      {"not animated", "frost", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrbFixture f(c.theme);
    f.withImages(true, false, true);
    f.orb.setReduceMotion(c.reduceMotion);
    // Set after the orb was built, so the orb has to ask for the desktop's wish later than that,
    // not once at construction.
    f.windows.desktopReducesMotion = c.desktopReduces;
    f.orb.setExpanded(true, c.animated);
    EXPECT_FALSE(f.orb.animating());
    EXPECT_EQ(f.scheduler.activeTimers(), 0u);
    // The clock has not moved since the call, so the end state is there at once.
    EXPECT_DOUBLE_EQ(f.orb.disclosure().progress(f.clock.uptime().count()), 1);
    EXPECT_EQ(f.fake().label, kOrbCloseLabel);
    f.orb.setExpanded(false, c.animated);
    EXPECT_DOUBLE_EQ(f.orb.disclosure().progress(f.clock.uptime().count()), 0);
    EXPECT_EQ(f.fake().toolTip, kOrbOpenToolTip);
  }
}

TEST(Orb, DrawingPerThemeWithFallbacksAndThePendingDot) {
  // The dot ends at 48 + 12 = 60, which is 8 inside the far edges of the 68-point button.
  const Rect dot = {48, 48, 12, 12};
  struct Case {
    const char* name;
    OrbLookState look;
    OrbDrawing steps;
  };
  OrbLookState base;
  const auto with = [&](std::string theme, bool image, bool pressedImage, bool pressed,
                        bool pending = false) {
    OrbLookState look = base;
    look.theme = std::move(theme);
    if (image)
      look.image = Size{68, 68};
    if (pressedImage)
      look.pressedImage = Size{68, 68};
    look.pressed = pressed;
    look.pending = pending;
    return look;
  };
  // Fields not set here keep their defaults, and they are compared too.
  const auto image = [](Slot slot, Rect rect, double alpha = 1) {
    OrbDrawStep s;
    s.kind = Kind::image;
    s.slot = slot;
    s.rect = rect;
    s.alpha = alpha;
    return s;
  };
  const auto shape = [](Kind kind, Rect rect, Color color, double radius = 0) {
    OrbDrawStep s;
    s.kind = kind;
    s.rect = rect;
    s.color = color;
    s.radius = radius;
    return s;
  };
  OrbDrawStep monogram = shape(Kind::text, {0, 0, 68, 68}, kOrbWhite);
  monogram.text = "T";
  monogram.size = 28;
  OrbDrawStep ring = shape(Kind::ovalStroke, dot, kOrbGrey);
  ring.lineWidth = 2;
  // Pink and frost share this fallback square when they have no image.
  Color translucentPink = kOrbPink;
  translucentPink.alpha = 0.65;
  OrbLookState pressedCalm = with("mono", true, false, true);
  pressedCalm.reduceMotion = true;

  // Steps are in painting order, so the dot comes after the picture and lies on top. Only mono
  // sinks when pressed: its inset of 2 leaves 68 - 4 = 64. Mochi swaps pictures instead, and uses
  // whichever of the two exists. Retro grows by 4 on each side, 68 + 8 = 76.
  const Case cases[] = {
      {"mono image", with("mono", true, false, false), {image(Slot::image, {0, 0, 68, 68})}},
      {"mono pressed sinks by 2",
       with("mono", true, false, true),
       {image(Slot::image, {2, 2, 64, 64})}},
      {"mono pressed with reduced motion stays", pressedCalm, {image(Slot::image, {0, 0, 68, 68})}},
      {"mono without image: grey square and monogram",
       with("mono", false, false, false),
       {shape(Kind::roundedRect, {7, 7, 54, 54}, kOrbGrey, 15), monogram}},
      {"mono dot: white, grey ring",
       with("mono", true, false, false, true),
       {image(Slot::image, {0, 0, 68, 68}), shape(Kind::oval, dot, kOrbWhite), ring}},
      {"pink keycap 3 inside",
       with("pink", true, false, false),
       {image(Slot::image, {3, 3, 62, 62})}},
      {"pink without image",
       with("pink", false, false, true),
       {shape(Kind::roundedRect, {4, 4, 60, 60}, translucentPink, 18)}},
      {"pink dot",
       with("pink", false, false, false, true),
       {shape(Kind::roundedRect, {4, 4, 60, 60}, translucentPink, 18),
        shape(Kind::oval, dot, kOrbPink)}},
      {"mochi pressed",
       with("mochi", true, true, true),
       {image(Slot::pressedImage, {3, 3, 62, 62})}},
      {"mochi pressed without its image",
       with("mochi", true, false, true),
       {image(Slot::image, {3, 3, 62, 62})}},
      {"mochi pressed image alone",
       with("mochi", false, true, true),
       {image(Slot::pressedImage, {3, 3, 62, 62})}},
      {"retro 4 beyond the bounds, gold dot",
       with("retro", true, false, false, true),
       {image(Slot::image, {-4, -4, 76, 76}), shape(Kind::oval, dot, kOrbRetroGold)}},
      {"frost without image",
       with("frost", false, false, false, true),
       {shape(Kind::roundedRect, {4, 4, 60, 60}, translucentPink, 18),
        shape(Kind::oval, dot, kOrbDarkGrey)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(orbDrawing(c.look), c.steps);
  }

  // A frost image that is not square is fitted and centred.
  OrbLookState wide = with("frost", false, false, false);
  // Fitting 124 by 62 into 62 by 62 halves it to 62 by 31, and centring puts it at 3 + (62 - 31) /
  // 2 = 18.5. Progress 0.25 leaves the closed picture at 0.75.
  wide.image = Size{124, 62};
  wide.progress = 0.25;
  EXPECT_EQ(orbDrawing(wide), (OrbDrawing{image(Slot::image, {3, 18.5, 62, 31}, 0.75),
                                          image(Slot::image, {3, 18.5, 62, 31}, 0.25)}));
}

TEST(Orb, AClickActivatesAndADragMovesClampsAndRemembers) {
  {
    OrbFixture f;
    f.fake().drag({1380, 430}, {1384, 430});
    EXPECT_EQ(f.activations, 1) << "4 points is still a click";
    EXPECT_TRUE(f.defaults.values.empty());
    EXPECT_EQ(f.fake().frame().origin(), (Point{1352, 403.5}));
  }
  {
    OrbFixture f;
    f.fake().drag({1380, 430}, {1384.01, 430});
    EXPECT_EQ(f.activations, 0) << "4.01 points is a drag";
    // Once past the threshold the window takes the whole 4.01 points, not just the part beyond 4.
    EXPECT_NEAR(f.fake().frame().x, 1356.01, 1e-9);
    EXPECT_NEAR(f.defaults.values.at("orbX"), 1356.01, 1e-9);
    EXPECT_DOUBLE_EQ(f.defaults.values.at("orbY"), 403.5);
  }
  {
    // Out and back to the start: still a drag, and the place is stored.
    OrbFixture f;
    // Pressed, moved and released one by one, so that the place in mid-drag can be read. Being a
    // drag is settled by the farthest move and not by the final distance.
    f.fake().press({1380, 430});
    f.fake().dragTo({1480, 430});
    EXPECT_EQ(f.fake().frame().origin(), (Point{1452, 403.5})) << "one to one, unclamped";
    f.fake().dragTo({1380, 430});
    f.fake().release({1380, 430});
    EXPECT_EQ(f.activations, 0);
    EXPECT_EQ(f.defaults.values.at("orbX"), 1352);
    EXPECT_EQ(f.defaults.values.at("orbY"), 403.5);
  }
  {
    // Dropped partly off the screen: pulled back inside its work area.
    OrbFixture f;
    f.fake().drag({1380, 430}, {1420, 880});
    // The drop at (1392, 853.5) is cut to 1440 - 68 = 1372 and 875 - 68 = 807. The clamped place
    // is what gets stored.
    EXPECT_EQ(f.fake().frame().origin(), (Point{1372, 807}));
    EXPECT_EQ(f.defaults.values.at("orbX"), 1372);
    EXPECT_EQ(f.defaults.values.at("orbY"), 807);
  }
  {
    // Off every screen: the main screen takes it in.
    OrbFixture f;
    f.fake().drag({1380, 430}, {5000, 3000});
    EXPECT_EQ(f.fake().frame().origin(), (Point{1372, 807}));
  }
  {
    // No screen at all: it stays where it was dropped and nothing is stored.
    OrbFixture f;
    // Without a screen there is no work area to clamp to, and a place that could not be checked is
    // not remembered.
    f.screens.frames.clear();
    f.fake().drag({1380, 430}, {1400, 430});
    EXPECT_EQ(f.fake().frame().origin(), (Point{1372, 403.5}));
    EXPECT_TRUE(f.defaults.values.empty());
  }
}

TEST(Orb, WhereTheWindowCannotFollowTheCompositorMovesItAndNothingIsStored) {
  OrbFixture f;
  // Stands for a desktop where the window cannot be moved by following the pointer, so the orb
  // must hand the drag over.
  f.fake().pointerFollowed = false;
  f.fake().press({30, 30});
  f.fake().dragTo({40, 30});
  f.fake().dragTo({80, 30});
  // Both moves are beyond 4 points, but the hand-over is asked for once per press.
  EXPECT_EQ(f.fake().systemMoves, 1);
  EXPECT_EQ(f.fake().frame().origin(), (Point{1352, 403.5}));
  f.fake().release({80, 30});
  EXPECT_EQ(f.activations, 0);
  EXPECT_TRUE(f.defaults.values.empty());
  EXPECT_FALSE(f.orb.interaction().isPressed || f.orb.interaction().isDragging);
  f.fake().click();
  EXPECT_EQ(f.activations, 1) << "the next press is a fresh one";
}

TEST(Orb, AssistivePressActsLikeAClickAndLooksPressedBriefly) {
  OrbFixture f;
  f.withImages(true, false, false);
  EXPECT_TRUE(f.fake().accessibilityPress());
  EXPECT_EQ(f.activations, 1);
  EXPECT_TRUE(f.orb.accessibilityPressed());
  // The assistive press uses the same sunken look as the pointer, inset by 2.
  EXPECT_EQ(f.orb.drawing()[0].rect, (Rect{2, 2, 64, 64}));
  // The look lasts more than 0.11 s and at most 0.13 s, and it is the scheduler that ends it.
  f.scheduler.advance(Duration(0.11));
  EXPECT_TRUE(f.orb.accessibilityPressed());
  f.scheduler.advance(Duration(0.02));
  EXPECT_FALSE(f.orb.accessibilityPressed());
  EXPECT_EQ(f.orb.drawing()[0].rect, (Rect{0, 0, 68, 68}));

  // A right click opens the context menu when there is one, and only then.
  f.fake().rightClick();
  int menus = 0;
  f.orb.contextMenu = [&] { ++menus; };
  f.fake().rightClick();
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(f.activations, 1);
}

TEST(Orb, ABrokenOrMissingWindowIsNoReasonToFail) {
  test::FakeClock clock;
  test::ManualScheduler scheduler{clock};
  test::InMemoryDefaults defaults;
  test::FakeScreens screens;
  test::FakeLauncherWindows windows{screens};
  // Built by hand, because the fixture always gives its orb a window.
  Orb orb{{scheduler, clock, defaults, screens, windows}};
  int activations = 0;
  orb.activate = [&] { ++activations; };
  orb.setPending(true);
  orb.setExpanded(true, true);
  // A 50-point drag with no window to move: no click, and no place to store.
  orb.mouseDown({0, 0});
  orb.mouseDragged({50, 0});
  orb.mouseUp({50, 0});
  EXPECT_EQ(activations, 0);
  EXPECT_TRUE(defaults.values.empty());
  // The assistive press does not depend on a window, so it still activates.
  EXPECT_TRUE(orb.accessibilityPerformPress());
  EXPECT_EQ(activations, 1);
}

} // namespace
} // namespace zindle::orb_test
