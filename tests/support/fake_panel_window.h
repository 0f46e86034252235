// A panel without a window system. It keeps the state it is told, resizes as the
// desktop's would (the top-left corner stays put, the delegate hears of it at once),
// and lets a test do what the user would: resize, miniaturize, close. FakePanelWindows
// makes them over one desktop whose work area a test may change or take away.
#pragma once

#include "platform/panel_window.h"

#include <string>
#include <vector>

namespace zindle::test {

class FakePanelWindow;

// A glass patch that keeps what it is told; it leaves its panel's list when destroyed.
class FakeGlassPatch : public GlassPatch {
public:
  FakeGlassPatch(FakePanelWindow& panel, int serial) : serial(serial), panel_(panel) {}
  ~FakeGlassPatch() override;

  void setFrame(const Rect& rect) override { frame = rect; }
  void setMask(const Path& path) override { mask = path; }
  void setAlpha(double value) override { alpha = value; }

  const int serial; // 1 for the panel's first patch, and so on
  Rect frame;
  Path mask;
  double alpha = 0;

private:
  FakePanelWindow& panel_;
};

class FakePanelWindow : public PanelWindow {
public:
  FakePanelWindow(PanelWindowDelegate& delegate, WebView* web, std::string title, Size size,
                  const std::optional<Rect>& visibleArea);

  bool isVisible() const override { return visible; }
  bool isMiniaturized() const override { return miniaturized; }
  bool isKeyWindow() const override { return key; }
  Rect frame() const override { return frameRect; }
  Size contentSize() const override { return frameRect.size(); }
  std::optional<Rect> visibleArea() const override { return visibleRect; }

  void setFrameOrigin(Point origin) override;
  void setContentSize(Size size) override;
  void setMinimumContentSize(Size size) override;
  void makeKeyAndOrderFront() override;
  void setFloating(bool value) override;
  void orderOut() override;
  void deminiaturize() override;
  void setDragStripFrame(const Rect& frame) override;
  void setDragStripHidden(bool hidden) override;
  void showPrivacyShield() override;
  void hidePrivacyShield() override;
  bool hasAttachedSheet() const override { return attachedSheets > 0; }
  std::unique_ptr<GlassPatch> addGlassPatch() override;

  // What the user does.
  void userResize(Size size);
  void userMiniaturize();
  void userDeminiaturize();
  // True when the panel let itself be closed.
  bool userClose();

  WebView* web;
  std::string title;
  Rect frameRect;
  Size minimumSize;
  std::optional<Rect> visibleRect;
  bool visible = false;
  bool miniaturized = false;
  bool key = false;
  bool floating = true;
  Rect dragStrip;
  bool dragStripHidden = false;
  bool privacyShieldShown = false;
  int attachedSheets = 0; // choosers and alerts open on the panel
  // The glass patches there now, back to front, and how many were ever made.
  std::vector<FakeGlassPatch*> glassPatches;
  int glassPatchesMade = 0;
  // "panel.front", "panel.floating", "panel.normal", "panel.orderOut", "panel.deminiaturize",
  // "panel.origin", "panel.size", "panel.minimum", "panel.strip"
  std::vector<std::string>* events = nullptr;

private:
  void record(const char* event);
  void resize(Size size);

  PanelWindowDelegate& delegate_;
};

class FakePanelWindows : public PanelWindows {
public:
  std::unique_ptr<PanelWindow> makePanel(PanelWindowDelegate& delegate, WebView* web,
                                         const std::string& title, Size size) override;

  // The panels made, in order; each lives as long as whoever received it keeps it.
  std::vector<FakePanelWindow*> made;
  // The work area of the desktop's only monitor, or nothing without one.
  std::optional<Rect> visibleArea = Rect{0, 0, 1440, 875};
  std::vector<std::string>* events = nullptr;
};

} // namespace zindle::test
