// The panel over GTK 3: an undecorated toplevel kept above other windows and on
// every workspace, out of the taskbar and pager, with an RGBA visual (and so a
// transparent background) where a compositor runs. Its content is a GtkOverlay,
// back to front: the glass layer, the web view, the privacy shield and the drag strip; the native
// card list goes in directly below the shield. A delete request only asks the delegate and hides
// the window at most. The window system counts from the top-left: screen positions are mirrored
// with flipped() against the bottom edge of the lowest monitor, and the strip's frame against the
// content's height. Keeping above, sticking and positions are requests that a window manager may
// refuse; Wayland compositors refuse all three. Sticking is asked again on every showing, as window
// managers drop it from a hidden window. Glass patches are a frosted tint painted along
// their outlines on the glass layer; a window system cannot blur what lies behind a window for us,
// except that under KWin on X11 the patches are also handed to its blur as the window's blur
// region. GtkPanelWindows makes them, showing the platform's WebKitView.
#pragma once

#include "platform/linux/gtk_window_host.h"
#include "platform/panel_window.h"

#include <string>
#include <utility>
#include <vector>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;

namespace zindle {

class GtkPanelWindow final : public PanelWindow, public GtkWindowHost {
public:
  // `application` may be null; `web`, when given, is shown and left to its owner.
  // The drag strip's tool tip is its owner's words; none without them.
  GtkPanelWindow(PanelWindowDelegate& delegate, GtkApplication* application, GtkWidget* web,
                 const std::string& title, Size size, const std::string& dragStripToolTip = {});
  ~GtkPanelWindow() override;
  GtkPanelWindow(const GtkPanelWindow&) = delete;
  GtkPanelWindow& operator=(const GtkPanelWindow&) = delete;

  bool isVisible() const override;
  bool isMiniaturized() const override { return miniaturized_; }
  bool isKeyWindow() const override;
  Rect frame() const override;
  Size contentSize() const override { return size_; }
  std::optional<Rect> visibleArea() const override;

  void setFrameOrigin(Point origin) override;
  void setContentSize(Size size) override;
  void setMinimumContentSize(Size size) override;
  void makeKeyAndOrderFront() override;
  void setFloating(bool floating) override;
  void orderOut() override;
  void deminiaturize() override;
  void setDragStripFrame(const Rect& frame) override;
  void setDragStripHidden(bool hidden) override;
  void showPrivacyShield() override;
  void hidePrivacyShield() override;
  bool hasAttachedSheet() const override { return attachedSheets_ > 0; }

  // Choosers and alerts made modal for the panel say when they open and close.
  void sheetAttached() { ++attachedSheets_; }
  void sheetDetached() { --attachedSheets_; }
  std::unique_ptr<GlassPatch> addGlassPatch() override;

  GtkWidget* window() const { return window_; }
  GtkWindow* gtkWindow() const override;
  GtkWidget* glassLayer() const { return glass_; }
  GtkWidget* content() const { return overlay_; }
  GtkWidget* dragStrip() const { return strip_; }
  GtkWidget* privacyShield() const { return shield_; }
  // The native card list's layer: directly below the shield, at `frame` of the
  // content (bottom-left coordinates). The panel holds a reference until it is
  // removed or the panel goes.
  void addListLayer(GtkWidget* layer);
  void setListLayerFrame(const Rect& frame);
  void removeListLayer();
  GtkWidget* listLayer() const { return list_; }
  // The keyboard focus to the web view, unless there is none or the shield holds it.
  void focusWebView();

  struct Signals;
  class Patch;

private:
  void glassChanged();
  void updateBlurRegion();

  PanelWindowDelegate& delegate_;
  GtkWidget* window_; // owned: one reference of our own
  GtkWidget* overlay_;
  GtkWidget* glass_;
  std::vector<Patch*> patches_; // back to front
  GtkWidget* shield_;
  GtkWidget* strip_;
  GtkWidget* web_ = nullptr;  // a reference of our own, so it can be handed back
  GtkWidget* list_ = nullptr; // a reference of our own
  Rect listFrame_;
  Rect stripFrame_;
  Point topLeft_; // the frame's top-left corner in the window system's coordinates
  Size size_;     // last set or last reported
  Size minimumSize_;
  bool miniaturized_ = false;
  bool activateWhenMapped_ = false;
  int attachedSheets_ = 0;
};

class GtkPanelWindows final : public PanelWindows {
public:
  explicit GtkPanelWindows(GtkApplication* application, std::string dragStripToolTip = {})
      : application_(application), dragStripToolTip_(std::move(dragStripToolTip)) {}

  std::unique_ptr<PanelWindow> makePanel(PanelWindowDelegate& delegate, WebView* web,
                                         const std::string& title, Size size) override;

private:
  GtkApplication* application_;
  std::string dragStripToolTip_;
};

} // namespace zindle
