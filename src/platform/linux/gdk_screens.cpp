/*
 * Reads the default display's monitors afresh on every call, so a changed layout shows in the next
 * answer. The two GdkScreens methods pick the monitors, and workAreaOf mirrors each work area in
 * the line desktopHeight finds.
 */
#include "platform/linux/gdk_screens.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>

namespace zindle {

double desktopHeight(GdkDisplay* display) {
  // Monitors at y 0 with height 1080 and y 1080 with height 900 give 1980; with no monitor it
  // stays 0.
  double bottom = 0;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    bottom = std::max(bottom, static_cast<double>(area.y) + area.height);
  }
  return bottom;
}

Rect workAreaOf(GdkDisplay* display, GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return flipped(Rect{static_cast<double>(area.x), static_cast<double>(area.y),
                      static_cast<double>(area.width), static_cast<double>(area.height)},
                 desktopHeight(display));
}

GdkMonitor* mainMonitor(GdkDisplay* display) {
  // A display can have monitors yet name none as primary, as on Wayland.
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display))
    return primary;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

int pixels(double value) {
  // Halves round away from zero: 2.5 gives 3, where the bare cast would give 2.
  return static_cast<int>(std::lround(value));
}

std::vector<Rect> GdkScreens::visibleFrames() const {
  std::vector<Rect> frames;
  GdkDisplay* display = gdk_display_get_default();
  if (!display)
    return frames;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i)
    frames.push_back(workAreaOf(display, gdk_display_get_monitor(display, i)));
  return frames;
}

std::optional<Rect> GdkScreens::mainVisibleFrame() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? mainMonitor(display) : nullptr;
  if (!monitor)
    return std::nullopt;
  return workAreaOf(display, monitor);
}

} // namespace zindle
