// WindowFocus over X11: the window named in the root window's _NET_ACTIVE_WINDOW,
// compared with the toplevels of this process, and a PropertyNotify watch on the
// root window that tells when the window manager names another. Without an X11
// display, or a window manager that keeps the property, the active window is
// unknown. Watches once started, after GTK is initialized.
#pragma once

#include "platform/window_focus.h"

#include <functional>

namespace zindle {

class X11WindowFocus final : public WindowFocus {
public:
  X11WindowFocus() = default;
  ~X11WindowFocus() override;
  X11WindowFocus(const X11WindowFocus&) = delete;
  X11WindowFocus& operator=(const X11WindowFocus&) = delete;

  // Starts watching the default display's root window; again changes nothing.
  void start();

  ActiveWindow activeWindow() const override;
  void setChangeHandler(std::function<void()> changed) override { changed_ = std::move(changed); }

  struct Filter;

private:
  std::function<void()> changed_;
  bool watching_ = false;
};

} // namespace zindle
