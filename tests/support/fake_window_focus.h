// A window manager that names as active whatever window the test says.
#pragma once

#include "platform/window_focus.h"

#include <functional>
#include <utility>

namespace zindle::test {

struct FakeWindowFocus : WindowFocus {
  ActiveWindow activeWindow() const override {
    ++asked;
    return active;
  }
  void setChangeHandler(std::function<void()> handler) override { changed = std::move(handler); }

  ActiveWindow active = ActiveWindow::unknown;
  mutable int asked = 0;
  std::function<void()> changed;
};

} // namespace zindle::test
