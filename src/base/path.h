// A vector path of lines and cubic Bézier curves, in whatever coordinates its user
// gives it; shapes are worked out as paths and drawn by the platform.
#pragma once

#include "base/geometry.h"

#include <vector>

namespace zindle {

struct PathElement {
  enum class Kind { move, line, curve, close };
  Kind kind = Kind::move;
  Point to;
  // The two control points of a curve.
  Point control1;
  Point control2;
  bool operator==(const PathElement&) const = default;
};

using Path = std::vector<PathElement>;

} // namespace zindle
