// WindowDragStrip is the thin strip along the panel's top edge by which the user
// drags the panel. The window system draws it and moves the window from it
// (platform/panel_window.h); where it lies is worked out here: along the top edge,
// from a left inset that leaves the page's own controls free, to 12 points short of
// the right edge.
#pragma once

#include "base/geometry.h"

namespace zindle {

class WindowDragStrip {
public:
  static constexpr const char* kToolTip = "상단 빈 여백을 잡아서 창 이동";

  // The strip's frame in a content area of `bounds` (bottom-left coordinates) whose
  // page is laid out for `baseWidth`.
  static Rect dragFrame(const Rect& bounds, double baseWidth);
};

} // namespace zindle
