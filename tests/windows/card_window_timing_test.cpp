// The display lifetime of protected card windows: the countdown text, the low mark,
// the expiry, the extension prompt and the editing-permission check.
#include "windows/card_window_fixture.h"
#include "windows/protected_editor_timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zindle::card_window_timing_test {
namespace {

using test::CardWindowFixture;
using test::FakeCardWindowView;
using test::memo;

// Seconds are rounded up to whole ones, so 299.2 becomes 300 and reads 05:00, and 0.2 still reads
// 00:01. Minutes do not roll over into hours: 3600 reads 60:00. Negative values and NaN fall to
// 00:00.
TEST(ProtectedEditorTimingTest, Label) {
  struct Case {
    double seconds;
    bool editing;
    const char* text;
  };
  const Case cases[] = {
      {299.2, true, "편집 가능 시간 05:00"},
      {0.2, false, "조회 가능 시간 00:01"},
      {-5, true, "편집 가능 시간 00:00"},
      {300, true, "편집 가능 시간 05:00"},
      {59.01, false, "조회 가능 시간 01:00"},
      {3600, false, "조회 가능 시간 60:00"},
      {std::nan(""), false, "조회 가능 시간 00:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProtectedEditorTiming::label(c.seconds, c.editing), c.text) << c.seconds;
}

// The requested lifetime is held between 0.001 and 300 seconds, and no request means the full 300.
// So -4 becomes 0.001 and 900 becomes 300, while 42 passes unchanged.
TEST(CardWindowTimingTest, LifetimeIsKeptWithinItsBounds) {
  struct Case {
    std::optional<double> requested;
    double lifetime;
  };
  const Case cases[] = {{0.0, 0.001}, {-4.0, 0.001}, {900.0, 300}, {std::nullopt, 300}, {42, 42}};
  for (const Case& c : cases) {
    CardWindowFixture f;
    const auto window = f.open(memo("A", true), false, false, c.requested);
    EXPECT_NEAR((*window->lifetime().displayDeadline() - f.clock.uptime()).count(), c.lifetime,
                1e-9);
  }

  // A lifetime of 0 closes the window at once.
  CardWindowFixture f;
  int closed = 0;
  NativeCardWindow::Actions actions;
  actions.closed = [&] { ++closed; };
  const auto window = f.open(memo("A", true), false, false, 0.0, actions);
  // A request of 0 was raised to 0.001, so a step of that length reaches the deadline.
  f.scheduler.advance(Duration(0.001));
  EXPECT_TRUE(window->cleared());
  EXPECT_TRUE(f.view().closed);
  EXPECT_EQ(closed, 1);
}

// The mark itself counts as low: 15 seconds for a viewer and 30 for an editor, with one second
// more still normal.
TEST(CardWindowTimingTest, CountdownTurnsLowAtItsMark) {
  struct Case {
    bool editing;
    double notLow; // remaining seconds
    double low;
  };
  for (const Case c : {Case{false, 16, 15}, Case{true, 31, 30}}) {
    CardWindowFixture f;
    NativeCardWindow::Actions actions;
    // The answer is never used here. The action just has to exist, because an editor without one
    // gets a warning in place of the prompt.
    actions.extendEditing = [] { return std::optional<double>(); };
    const auto window = f.open(memo("A", true), c.editing, false, 60.0, actions);
    FakeCardWindowView& view = f.view();
    // For the viewer the steps are 44, 1 and 15 seconds, which leave 16, 15 and 0 of the 60. For
    // the editor they are 29, 1 and 30.
    f.scheduler.advance(Duration(60 - c.notLow));
    EXPECT_FALSE(view.remainingLow) << view.remainingTime;
    EXPECT_FALSE(view.promptVisible);
    f.scheduler.advance(Duration(c.notLow - c.low));
    EXPECT_TRUE(view.remainingLow) << view.remainingTime;
    EXPECT_EQ(view.promptVisible, c.editing) << "only an editor offers more time";
    EXPECT_EQ(view.guidance, c.editing ? CardWindowLifetime::kEditingGuidance
                                       : NativeCardWindow::kViewingGuidance);
    f.scheduler.advance(Duration(c.low));
    EXPECT_TRUE(window->cleared());
  }

  // An editor without an extension action warns instead.
  CardWindowFixture f;
  f.open(memo("A", true), true, false, 31.0);
  f.scheduler.advance(Duration(1));
  EXPECT_FALSE(f.view().promptVisible);
  EXPECT_EQ(f.view().guidance, CardWindowLifetime::kLowGuidance);
}

// An answer is accepted when it is finite, above 0 and at most 300. It counts from now and
// replaces the time left: with 20 seconds remaining, 100 gives 100, not 120.
TEST(CardWindowTimingTest, ExtensionAnswers) {
  struct Case {
    std::optional<double> answer;
    bool accepted;
  };
  const Case cases[] = {
      {300.0, true},
      {100.0, true},
      {0.0, false},
      {300.5, false},
      {std::numeric_limits<double>::infinity(), false},
      {std::nan(""), false},
      {std::nullopt, false},
  };
  for (const Case& c : cases) {
    CardWindowFixture f;
    NativeCardWindow::Actions actions;
    actions.extendEditing = [&] { return c.answer; };
    const auto window = f.open(memo("A", true), true, false, 40.0, actions);
    FakeCardWindowView& view = f.view();
    f.scheduler.advance(Duration(20)); // 20 s left: the prompt shows
    ASSERT_TRUE(view.promptVisible);
    view.press(CardWindowAction::extendEditing);
    SCOPED_TRACE(c.answer ? std::to_string(*c.answer) : "none");
    if (c.accepted) {
      EXPECT_FALSE(view.promptVisible);
      EXPECT_FALSE(view.questionFailed);
      EXPECT_EQ(view.question, ProtectedEditorTiming::extensionQuestion);
      EXPECT_DOUBLE_EQ((*window->lifetime().displayDeadline() - f.clock.uptime()).count(),
                       *c.answer);
      // Low is judged again from the new time. Both accepted answers lie above 30, so the warning
      // goes away.
      EXPECT_EQ(view.remainingLow, *c.answer <= 30);
      // The old expiry, 20 s from now, closes nothing.
      f.scheduler.advance(Duration(std::min(20.5, *c.answer - 0.5)));
      EXPECT_FALSE(window->cleared());
    } else {
      EXPECT_TRUE(view.promptVisible) << "the user may try again or decline";
      EXPECT_TRUE(view.questionFailed);
      EXPECT_EQ(view.question, CardWindowLifetime::kExtensionFailed);
      // A refused answer leaves the old deadline as it was, so the window still closes when its 20
      // seconds run out.
      EXPECT_DOUBLE_EQ((*window->lifetime().displayDeadline() - f.clock.uptime()).count(), 20);
      f.scheduler.advance(Duration(20));
      EXPECT_TRUE(window->cleared());
    }
  }
}

TEST(CardWindowTimingTest, AFullExtensionOnALateClockIsAccepted) {
  // Far into the uptime, the lease's "300 s from now" comes back a hair over 300.
  CardWindowFixture f;
  // The clock is set before the window opens, since the deadline is reckoned from the uptime at
  // that moment.
  f.clock.setUptime(Duration(1e6 + 0.1));
  const double t = f.clock.uptime().count();
  NativeCardWindow::Actions actions;
  // Adding 300 to a large number and taking it off again rounds in floating point, so the result
  // can differ slightly from 300. A strict comparison would refuse a full extension.
  actions.extendEditing = [&] { return std::optional<double>((t + 300) - t); };
  const auto window = f.open(memo("A", true), true, false, 25.0, actions);
  f.scheduler.advance(Duration(1));
  f.view().press(CardWindowAction::extendEditing);
  EXPECT_FALSE(f.view().questionFailed);
  // The tiny excess is tolerated but not kept: the time left never goes over 300.
  EXPECT_LE((*window->lifetime().displayDeadline() - f.clock.uptime()).count(), 300.0);
  EXPECT_GT((*window->lifetime().displayDeadline() - f.clock.uptime()).count(), 299.9);
}

// The deadline is checked again after the action returns. Of the 20 seconds, 19 remain at the
// press and the answer takes 30, so the window closes although 300 is a valid answer.
TEST(CardWindowTimingTest, AnExtensionThatOutlivesTheDeadlineCloses) {
  CardWindowFixture f;
  NativeCardWindow::Actions actions;
  actions.extendEditing = [&] {
    f.clock.advance(Duration(30)); // the answer took longer than the time left
    return std::optional<double>(300);
  };
  const auto window = f.open(memo("A", true), true, false, 20.0, actions);
  f.scheduler.advance(Duration(1));
  f.view().press(CardWindowAction::extendEditing);
  EXPECT_TRUE(window->cleared());
}

TEST(CardWindowTimingTest, DecliningIsFinal) {
  CardWindowFixture f;
  int extensions = 0;
  NativeCardWindow::Actions actions;
  actions.extendEditing = [&] {
    ++extensions;
    return std::optional<double>(300);
  };
  // The window opens right at the editor's low mark of 30 seconds, so a short step is enough to
  // bring up the prompt.
  const auto window = f.open(memo("A", true), true, false, 30.0, actions);
  FakeCardWindowView& view = f.view();
  f.scheduler.advance(Duration(0.25));
  ASSERT_TRUE(view.promptVisible);
  view.press(CardWindowAction::declineExtension);
  EXPECT_FALSE(view.promptVisible);
  EXPECT_EQ(view.guidance, CardWindowLifetime::kLowGuidance);
  EXPECT_TRUE(window->lifetime().extensionDeclined());
  // The time is still low after another second, which would normally show the prompt. The decline
  // has to be remembered.
  f.scheduler.advance(Duration(1));
  EXPECT_FALSE(view.promptVisible);
  // A press that comes after the decline must not reach the action, so the counter stays 0.
  view.press(CardWindowAction::extendEditing);
  EXPECT_EQ(extensions, 0);
  // The steps add up to 30.25 seconds, past the original deadline, which declining did not move.
  f.scheduler.advance(Duration(29));
  EXPECT_TRUE(window->cleared());
}

// The check is more than a question: when a protected editor fails it, the window is cleared on
// the spot. A viewer is refused simply for being one, and an ordinary editor needs no lease or
// deadline.
TEST(CardWindowTimingTest, EditingPermission) {
  CardWindowFixture f;
  // Viewers never edit; an ordinary editor may.
  EXPECT_FALSE(f.open(memo("A", true))->lifetime().validateEditingPermission());
  EXPECT_FALSE(f.open(memo("B"))->lifetime().validateEditingPermission());
  EXPECT_TRUE(f.open(memo("C"), true)->lifetime().validateEditingPermission());

  bool lease = true;
  NativeCardWindow::Actions actions;
  actions.canContinueEditing = [&] { return lease; };
  const auto editor = f.open(memo("D", true), true, false, 10.0, actions);
  EXPECT_TRUE(editor->lifetime().validateEditingPermission());
  // The lease is lost with the full 10 seconds left, so the lease check can refuse before the
  // deadline does.
  lease = false;
  EXPECT_FALSE(editor->lifetime().validateEditingPermission());
  EXPECT_TRUE(editor->cleared());
  EXPECT_FALSE(editor->lifetime().validateEditingPermission());

  // Without a lease check, the deadline alone decides; past it the window closes.
  const auto late = f.open(memo("E", true), true, false, 10.0);
  EXPECT_TRUE(late->lifetime().validateEditingPermission());
  // Exactly 10 seconds pass, so reaching the deadline already counts as expired. The clock is
  // moved directly here, not through the scheduler, and the check itself compares the time.
  f.clock.advance(Duration(10));
  EXPECT_FALSE(late->lifetime().validateEditingPermission());
  EXPECT_TRUE(late->cleared());
}

} // namespace
} // namespace zindle::card_window_timing_test
