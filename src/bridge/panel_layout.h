// Where the panel goes when its size changes, worked out in bottom-left desktop
// coordinates (base/geometry.h) so that the window system only carries it out.
#pragma once

#include "base/geometry.h"

#include <optional>

namespace zindle {

inline constexpr double kPanelHeight = 662;
inline constexpr Size kInitialPanelSize = {462, kPanelHeight};

// The content size for a new base width: width the user added by hand beyond the old
// base stays on top of the new base, and the height never drops below the panel's.
// Without a content area nothing was added and the height is the panel's.
Size resizedContentSize(std::optional<Size> content, double oldBase, double newBase);

// The origin of a frame of `size` that keeps the top-right corner of `frame`, pushed
// back inside `visible`; when it is wider or taller than `visible`, its left or
// bottom edge rests on that area's edge.
Point frameOriginInside(const Rect& frame, Size size, const Rect& visible);

} // namespace zindle
