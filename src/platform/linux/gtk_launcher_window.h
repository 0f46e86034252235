// The launcher window over GTK 3: a 68-point undecorated utility window kept above
// others on every workspace, out of the taskbar and pager, that neither takes the
// focus nor is focused when shown, with an RGBA visual where a compositor runs. Its
// content is a push button for assistive technology (its "click" action is the
// assistive press) that the delegate paints with cairo; pointer events go to the
// delegate, never to the button's own handling. The part that takes clicks follows
// what was painted, and without a compositor so does the window's shape, so the
// corners neither catch clicks nor show black. On X11 pointer positions come from
// the desktop's root and the window follows them; elsewhere (Wayland) a drag is
// handed to the compositor. GtkLauncherWindows makes them and loads PNG images drawn
// at twice the resolution.
#pragma once

#include "platform/launcher_window.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace zindle {

class CairoLauncherImage final : public LauncherImage {
public:
  explicit CairoLauncherImage(cairo_surface_t* surface); // takes the reference
  ~CairoLauncherImage() override;
  CairoLauncherImage(const CairoLauncherImage&) = delete;
  CairoLauncherImage& operator=(const CairoLauncherImage&) = delete;

  Size size() const override;
  cairo_surface_t* surface() const { return surface_; }

private:
  cairo_surface_t* surface_;
};

// A canvas on a cairo context whose user space is the window's top-left one, `height`
// points high.
class CairoLauncherCanvas final : public LauncherCanvas {
public:
  CairoLauncherCanvas(cairo_t* cr, double height) : cr_(cr), height_(height) {}

  void drawImage(const LauncherImage& image, const Rect& rect, double alpha) override;
  void fillRoundedRect(const Rect& rect, double radius, const Color& color) override;
  void fillOval(const Rect& rect, const Color& color) override;
  void strokeOval(const Rect& rect, const Color& color, double lineWidth) override;
  void drawCenteredText(const std::string& text, double size, const Color& color,
                        const Rect& rect) override;

private:
  Rect topLeft(const Rect& rect) const;
  void ovalPath(const Rect& rect);

  cairo_t* cr_;
  double height_;
};

class GtkLauncherWindow final : public LauncherWindow {
public:
  GtkLauncherWindow(LauncherWindowDelegate& delegate, Size size);
  ~GtkLauncherWindow() override;
  GtkLauncherWindow(const GtkLauncherWindow&) = delete;
  GtkLauncherWindow& operator=(const GtkLauncherWindow&) = delete;

  Rect frame() const override;
  void setFrameOrigin(Point origin) override;
  std::optional<Rect> screenVisibleFrame() const override;
  bool followsPointer() const override;
  void beginSystemMove() override;
  void orderFrontRegardless() override;
  void setNeedsDisplay(bool shapeChanged) override;
  void setAccessibilityLabel(const std::string& label) override;
  void setToolTip(const std::string& text) override;

  GtkWidget* window() const { return window_; }
  GtkWidget* button() const { return button_; }

  struct Signals;

private:
  Point pointerOf(double x, double y, double xRoot, double yRoot) const;
  void updateShape();

  LauncherWindowDelegate& delegate_;
  GtkWidget* window_; // owned: one reference of our own
  GtkWidget* button_;
  Size size_;
  Point topLeft_;
  bool composited_ = false;
  // The press a hand-over to the window system continues.
  int pressButton_ = 0;
  Point pressRoot_;
  unsigned pressTime_ = 0;
};

class GtkLauncherWindows final : public LauncherWindows {
public:
  std::unique_ptr<LauncherWindow> makeWindow(LauncherWindowDelegate& delegate, Size size) override;
  std::shared_ptr<LauncherImage> loadImage(const std::filesystem::path& path) override;
  bool reduceMotion() const override;
};

} // namespace zindle
