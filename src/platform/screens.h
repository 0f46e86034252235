// Screens lists the monitors' work areas (the part of each monitor that panels and
// docks leave free), in the window system's own order, in bottom-left desktop
// coordinates. The main screen is the primary monitor, or the first one when the
// desktop names none.
#pragma once

#include "base/geometry.h"

#include <optional>
#include <vector>

namespace zindle {

class Screens {
public:
  virtual ~Screens() = default;

  virtual std::vector<Rect> visibleFrames() const = 0;
  // Nothing without any monitor.
  virtual std::optional<Rect> mainVisibleFrame() const = 0;
};

} // namespace zindle
