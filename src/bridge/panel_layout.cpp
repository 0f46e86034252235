/*
 * Clamps the panel's size and origin with plain arithmetic, leaving the window itself to the
 * caller.
 */
#include "bridge/panel_layout.h"

#include <algorithm>

namespace zindle {

Size resizedContentSize(std::optional<Size> content, double oldBase, double newBase) {
  const double added = content ? content->width - oldBase : 0;
  const double height = content ? content->height : kPanelHeight;
  return {newBase + std::max(added, 0.0), std::max(height, kPanelHeight)};
}

Point frameOriginInside(const Rect& frame, Size size, const Rect& visible) {
  // A right edge at 500 and a width of 712 give -212, raised to 0 when the area starts there.
  const double x =
      std::max(visible.minX(), std::min(visible.maxX() - size.width, frame.maxX() - size.width));
  const double y =
      std::max(visible.minY(), std::min(visible.maxY() - size.height, frame.maxY() - size.height));
  return {x, y};
}

} // namespace zindle
