#include "bridge/window_drag_strip.h"

#include <algorithm>

namespace zindle {
namespace {

constexpr double kHeight = 28;
constexpr double kMinimumInset = 80;
// The strip covers at most the last this-many points of the base width; what lies
// left of it stays the page's.
constexpr double kStripSpan = 394;
constexpr double kRightMargin = 12;

} // namespace

Rect WindowDragStrip::dragFrame(const Rect& bounds, double baseWidth) {
  const double inset = std::min(std::max(baseWidth - kStripSpan, kMinimumInset), bounds.width);
  const double height = std::clamp(bounds.height, 0.0, kHeight);
  const double width = std::max(bounds.width - inset - kRightMargin, 0.0);
  return {bounds.minX() + inset, bounds.maxY() - height, width, height};
}

} // namespace zindle
