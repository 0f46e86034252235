// How test failures show points, sizes and rectangles.
#pragma once

#include "base/geometry.h"

#include <ostream>

namespace zindle {

inline void PrintTo(const Point& p, std::ostream* out) {
  *out << "(" << p.x << ", " << p.y << ")";
}
inline void PrintTo(const Size& s, std::ostream* out) {
  *out << s.width << " x " << s.height;
}
inline void PrintTo(const Rect& r, std::ostream* out) {
  *out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

} // namespace zindle
