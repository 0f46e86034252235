// The two small state records of the launcher button. LauncherInteraction tells a
// click from a drag: a press becomes a drag once the pointer has gone more than
// kDragThreshold points from where it went down, and stays one. LauncherDisclosure is
// the open-and-close cross-fade: a progress from 0 (closed) to 1 (open) eased with
// smoothstep over `duration` seconds; a change in mid-run continues from where the
// picture is. Times are uptimes in seconds.
#pragma once

namespace zindle {

struct LauncherInteraction {
  static constexpr double kDragThreshold = 4.0;

  bool isPressed = false;
  bool isDragging = false;

  void begin() {
    isPressed = true;
    isDragging = false;
  }
  void move(double distance) {
    if (distance > kDragThreshold) {
      isPressed = false;
      isDragging = true;
    }
  }
  // Whether it was a click; back to idle.
  bool end() {
    const bool clicked = isPressed && !isDragging;
    isPressed = false;
    isDragging = false;
    return clicked;
  }
};

struct LauncherDisclosure {
  bool expanded = false;
  double from = 0;
  double target = 0;
  double started = 0;
  double duration = 0.18;

  double progress(double at) const;
  void setExpanded(bool expand, double at, bool animated);
  bool isAnimating(double at) const;
};

} // namespace zindle
