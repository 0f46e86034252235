// PanelWindow is the panel as the controllers see it: the borderless window that
// floats above other windows on every workspace, keeps out of the taskbar and shows
// the web view. Over the web view lie the privacy shield, an opaque cover that is
// hidden until protected access shows it, and the drag strip along the top edge,
// which moves the window when pressed (bridge/window_drag_strip.h). The panel is
// made once and never destroyed by the window system: closing it asks the delegate
// and at most hides it. It has no decorations, so its frame is its content area.
// Behind the web view lies the glass layer, where the frosted patches of the glass
// background are shown; it never takes a click.
// Geometry is in bottom-left desktop coordinates (base/geometry.h): the frame and
// the visible area in screen coordinates, the drag strip and glass patches in the
// content area's own. PanelWindows makes them.
#pragma once

#include "base/geometry.h"
#include "base/path.h"
#include "platform/sheets.h"

#include <memory>
#include <optional>
#include <string>

namespace zindle {

class WebView;

// Told on the main thread of what the user or the window system did to the panel.
class PanelWindowDelegate {
public:
  virtual ~PanelWindowDelegate() = default;

  // The content size changed, by the user or by setContentSize.
  virtual void windowDidResize() = 0;
  virtual void windowDidMiniaturize() = 0;
  virtual void windowDidDeminiaturize() = 0;
  // The user asked to close the panel; true lets it go, which only hides it.
  virtual bool windowShouldClose() = 0;
};

// One frosted patch of the glass layer, over those added before it; destroying it
// takes it away.
class GlassPatch {
public:
  virtual ~GlassPatch() = default;

  virtual void setFrame(const Rect& frame) = 0;
  // The outline the patch is painted along, in the patch's own coordinates.
  virtual void setMask(const Path& outline) = 0;
  virtual void setAlpha(double alpha) = 0;
};

class PanelWindow : public SheetParent {
public:
  ~PanelWindow() override = default;

  // Shown (ordered in), whether miniaturized or not.
  virtual bool isVisible() const = 0;
  virtual bool isMiniaturized() const = 0;
  // Whether the panel is the window with the keyboard focus.
  virtual bool isKeyWindow() const = 0;
  virtual Rect frame() const = 0;
  virtual Size contentSize() const = 0;
  // The work area of the monitor the panel is on, or of the primary monitor while it
  // is on none; nothing without any monitor.
  virtual std::optional<Rect> visibleArea() const = 0;

  // Moves the frame's bottom-left corner; takes the size set last into account.
  virtual void setFrameOrigin(Point origin) = 0;
  virtual void setContentSize(Size size) = 0;
  virtual void setMinimumContentSize(Size size) = 0;

  // Shows the panel in front of other windows with the input focus. The desktop has
  // no activation of an application apart from its windows; this is it.
  virtual void makeKeyAndOrderFront() = 0;
  // Whether the panel floats above other windows (as made) or lies among them, as
  // it does while one of the application's own dialogs is up.
  virtual void setFloating(bool floating) = 0;
  virtual void orderOut() = 0;
  virtual void deminiaturize() = 0;

  virtual void setDragStripFrame(const Rect& frame) = 0;
  virtual void setDragStripHidden(bool hidden) = 0;

  virtual void showPrivacyShield() = 0;
  virtual void hidePrivacyShield() = 0;

  // Whether a chooser, save panel or alert is attached to the panel and still open.
  virtual bool hasAttachedSheet() const = 0;
  virtual std::unique_ptr<GlassPatch> addGlassPatch() = 0;
};

class PanelWindows {
public:
  virtual ~PanelWindows() = default;

  // A new, hidden panel titled `title` with content of `size`, showing `web` if it
  // is one of this platform's views; the view stays its owner's, before and after
  // the panel. Its reports go to `delegate`, which must outlive it.
  virtual std::unique_ptr<PanelWindow> makePanel(PanelWindowDelegate& delegate, WebView* web,
                                                 const std::string& title, Size size) = 0;
};

} // namespace zindle
