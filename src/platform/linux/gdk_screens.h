// The screens as GDK knows its monitors, and the conversions every GTK window of
// ours shares: the window system counts from the top-left of the desktop, ours from
// the bottom edge of the lowest monitor.
#pragma once

#include "platform/screens.h"

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GdkMonitor GdkMonitor;

namespace zindle {

// The bottom edge of the lowest monitor: the line screen positions are mirrored in.
double desktopHeight(GdkDisplay* display);
// A monitor's work area in bottom-left desktop coordinates.
Rect workAreaOf(GdkDisplay* display, GdkMonitor* monitor);
// The primary monitor, else the first; null without any.
GdkMonitor* mainMonitor(GdkDisplay* display);
// A length in our units as whole pixels.
int pixels(double value);

class GdkScreens final : public Screens {
public:
  std::vector<Rect> visibleFrames() const override;
  std::optional<Rect> mainVisibleFrame() const override;
};

} // namespace zindle
