// LauncherWindow is the small window of the launcher button: borderless, without a
// shadow or background of its own, kept above other windows on every workspace, out
// of the taskbar, and never taking the input focus. It has a fixed size; whatever it
// shows is painted by its delegate on a LauncherCanvas, and the window lets clicks
// through wherever nothing was painted. Geometry is in bottom-left desktop
// coordinates (base/geometry.h). LauncherWindows makes them and loads the images
// they show.
#pragma once

#include "base/geometry.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zindle {

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  bool operator==(const Color&) const = default;
};

// A decoded picture. Its size is in points: a picture drawn at twice the resolution
// is half its pixel size.
class LauncherImage {
public:
  virtual ~LauncherImage() = default;
  virtual Size size() const = 0;
};

// What a launcher paints on, in the window's own bottom-left coordinates.
class LauncherCanvas {
public:
  virtual ~LauncherCanvas() = default;

  // Scaled into `rect`, composited over what is there at `alpha`.
  virtual void drawImage(const LauncherImage& image, const Rect& rect, double alpha) = 0;
  virtual void fillRoundedRect(const Rect& rect, double radius, const Color& color) = 0;
  virtual void fillOval(const Rect& rect, const Color& color) = 0;
  virtual void strokeOval(const Rect& rect, const Color& color, double lineWidth) = 0;
  // `text` in the interface font of `size` points, semibold, centred in `rect` by
  // its measured extent.
  virtual void drawCenteredText(const std::string& text, double size, const Color& color,
                                const Rect& rect) = 0;
};

// Told on the main thread of what the user did to the launcher. Pointer positions
// are in desktop coordinates where the window system gives them (X11); elsewhere in
// the window's own, which serves for distances until the window moves.
class LauncherWindowDelegate {
public:
  virtual ~LauncherWindowDelegate() = default;

  virtual void mouseDown(Point pointer) = 0;
  virtual void mouseDragged(Point pointer) = 0;
  virtual void mouseUp(Point pointer) = 0;
  virtual void rightMouseDown() = 0;
  // Assistive technology pressed the button.
  virtual bool accessibilityPerformPress() = 0;
  virtual void draw(LauncherCanvas& canvas) = 0;
};

class LauncherWindow {
public:
  virtual ~LauncherWindow() = default;

  virtual Rect frame() const = 0;
  virtual void setFrameOrigin(Point origin) = 0;
  // The work area of the monitor the window is on; nothing while it is on none.
  virtual std::optional<Rect> screenVisibleFrame() const = 0;

  // Whether the window can be placed under the pointer from the pointer positions it
  // reports. Where it cannot (Wayland), a drag is handed to the window system with
  // beginSystemMove and ends there, without a mouse-up and without a known position.
  virtual bool followsPointer() const = 0;
  virtual void beginSystemMove() = 0;

  // Shows the window in front without activating anything.
  virtual void orderFrontRegardless() = 0;
  // Asks the delegate to paint again soon. `shapeChanged` also tells that the painted
  // area may have changed, so the part that takes clicks is worked out anew.
  virtual void setNeedsDisplay(bool shapeChanged = false) = 0;

  // Assistive technology sees the window's content as a push button of this name.
  virtual void setAccessibilityLabel(const std::string& label) = 0;
  virtual void setToolTip(const std::string& text) = 0;
};

class LauncherWindows {
public:
  virtual ~LauncherWindows() = default;

  // A new, hidden window of `size` whose reports go to `delegate`, which must outlive
  // it.
  virtual std::unique_ptr<LauncherWindow> makeWindow(LauncherWindowDelegate& delegate,
                                                     Size size) = 0;
  // The PNG at `path`, read anew; nothing when it is missing or unreadable.
  virtual std::shared_ptr<LauncherImage> loadImage(const std::filesystem::path& path) = 0;
  // The desktop's own setting to keep animations out of the interface.
  virtual bool reduceMotion() const = 0;
};

} // namespace zindle
