// Points, sizes and rectangles of the desktop in bottom-left coordinates: y grows
// upwards and a rectangle's origin is its bottom-left corner, the way the panel's
// layout is worked out. The window system counts from the top-left; its
// implementation converts with flipped(), and nowhere else.
#pragma once

namespace zindle {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double minX() const { return x; }
  double maxX() const { return x + width; }
  double minY() const { return y; }
  double maxY() const { return y + height; }
  Point origin() const { return {x, y}; }
  Size size() const { return {width, height}; }
  bool operator==(const Rect&) const = default;
};

// `rect` mirrored in a space `spaceHeight` high: from bottom-left coordinates to
// top-left ones, or back.
inline Rect flipped(const Rect& rect, double spaceHeight) {
  return {rect.x, spaceHeight - rect.y - rect.height, rect.width, rect.height};
}

} // namespace zindle
