// WindowFocus says whose window the desktop's window manager names as the active one:
// one of this application's, another application's, or none. X11 window managers name
// it in the root window's _NET_ACTIVE_WINDOW; without such a window manager (a bare X
// server, Wayland) it is not known.
#pragma once

#include <functional>

namespace zindle {

enum class ActiveWindow { unknown, none, ours, another };

class WindowFocus {
public:
  virtual ~WindowFocus() = default;

  virtual ActiveWindow activeWindow() const = 0;
  // `changed` runs on the main thread whenever the window manager names another
  // active window (nothing is called where it names none); replaced or cleared
  // (nullptr) at any time.
  virtual void setChangeHandler(std::function<void()> changed) = 0;
};

} // namespace zindle
