#include "platform/activation_settle.h"

#include "support/fake_window_focus.h"

#include <gtest/gtest.h>

namespace zindle::activation_settle_test {
namespace {

using Verdict = ActivationSettle::Verdict;

// The focus in a window or menu of ours is activity whatever the window manager
// says; out of them, another application's window ends it at once, anything else
// only once it has lasted, and so does another application's window while the focus
// passes on from a window of ours that closed.
TEST(ActivationSettle, OnlyAnotherApplicationsWindowDeactivatesAtOnce) {
  const struct {
    const char* name;
    bool ownFocus;
    ActiveWindow active;
    std::optional<double> closedAgo; // seconds since a focused window of ours closed
    Verdict verdict;
  } cases[] = {
      {"our window", true, ActiveWindow::ours, std::nullopt, Verdict::active},
      {"our menu, the manager still naming another", true, ActiveWindow::another, std::nullopt,
       Verdict::active},
      {"another application's window", false, ActiveWindow::another, std::nullopt,
       Verdict::inactive},
      {"no window", false, ActiveWindow::none, std::nullopt, Verdict::settling},
      {"on its way to a window of ours", false, ActiveWindow::ours, std::nullopt,
       Verdict::settling},
      {"a window manager that does not say", false, ActiveWindow::unknown, std::nullopt,
       Verdict::settling},
      {"another's, just after our window closed", false, ActiveWindow::another, 0.1,
       Verdict::settling},
      {"another's, the close long past", false, ActiveWindow::another, 0.4, Verdict::inactive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeWindowFocus focus;
    focus.active = c.active;
    ActivationSettle settle(focus);
    const Duration now(100);
    if (c.closedAgo)
      settle.focusedWindowClosed(now - Duration(*c.closedAgo));
    EXPECT_EQ(settle.verdict(c.ownFocus, now), c.verdict);
  }
}

} // namespace
} // namespace zindle::activation_settle_test
