// ActivationSettle decides, from where the input focus is, whether the application
// counts as active. It is active while one of its windows or menus holds the focus.
// The focus passing between its own windows is no deactivation: a window that closes
// hands the focus back through the window manager some moments later (by way of
// another application's window, with some window managers), and a menu holds the
// keyboard grab until after its item ran. So a loss of the focus counts only once it
// has lasted kSettle: while the focus is nowhere, on a window of ours, not known, or
// the window of ours that held it closed less than kSettle ago. Focus known to be on
// another application's window deactivates at once: a request made after the user
// switched away must not be granted in the moments the settle would give it.
#pragma once

#include "platform/clock.h"
#include "platform/window_focus.h"

#include <optional>

namespace zindle {

class ActivationSettle {
public:
  static constexpr Duration kSettle{0.4};

  enum class Verdict {
    active,   // a window or menu of ours holds the focus
    settling, // it left them: inactive once that has lasted kSettle
    inactive, // another application's window has it
  };

  // `focus` must outlive the settle.
  explicit ActivationSettle(const WindowFocus& focus) : focus_(focus) {}

  // The verdict at uptime `now`; `ownFocus` says whether a window or menu of ours
  // holds the focus.
  Verdict verdict(bool ownFocus, Duration now) const;
  // The window of ours that held the focus closed at uptime `now`.
  void focusedWindowClosed(Duration now) { closedAt_ = now; }

private:
  const WindowFocus& focus_;
  std::optional<Duration> closedAt_;
};

} // namespace zindle
