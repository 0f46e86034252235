/*
 * Plays a desktop panel by keeping its state in plain members that the application's calls and a
 * test's user actions both change. Both ways of resizing end in resize and both ways of restoring
 * end in userDeminiaturize, so the delegate hears the same whoever asked. Many of the
 * application's calls also note an event first, while the user actions note none.
 */
#include "support/fake_panel_window.h"

#include <algorithm>

namespace zindle::test {

FakePanelWindow::FakePanelWindow(PanelWindowDelegate& delegate, WebView* web, std::string title,
                                 Size size, const std::optional<Rect>& visibleArea)
    : web(web), title(std::move(title)), frameRect{0, 0, size.width, size.height},
      visibleRect(visibleArea), delegate_(delegate) {}

// Takes the patch out of the panel's list, which holds bare pointers, so the panel must outlive
// its patches.
FakeGlassPatch::~FakeGlassPatch() {
  auto& patches = panel_.glassPatches;
  patches.erase(std::remove(patches.begin(), patches.end(), this), patches.end());
}

std::unique_ptr<GlassPatch> FakePanelWindow::addGlassPatch() {
  // The count only grows, so a serial is not reused: after patches 1 and 2, destroying 2 and
  // adding another gives 3.
  auto patch = std::make_unique<FakeGlassPatch>(*this, ++glassPatchesMade);
  glassPatches.push_back(patch.get());
  return patch;
}

void FakePanelWindow::record(const char* event) {
  if (events)
    events->push_back(event);
}

void FakePanelWindow::setFrameOrigin(Point origin) {
  record("panel.origin");
  frameRect.x = origin.x;
  frameRect.y = origin.y;
}

void FakePanelWindow::setContentSize(Size size) {
  record("panel.size");
  resize(size);
}

// The minimum is applied here and not when it is set, so a new minimum leaves the present frame
// alone until the next resize. A size that comes out unchanged is not reported to the delegate.
void FakePanelWindow::resize(Size size) {
  size.width = std::max(size.width, minimumSize.width);
  size.height = std::max(size.height, minimumSize.height);
  if (size == frameRect.size())
    return;
  // The y axis points up, so keeping the top edge means moving the origin: a frame at y 0 and 300
  // high has its top at 300, and growing to 500 puts y at -200.
  const double top = frameRect.maxY();
  frameRect = {frameRect.x, top - size.height, size.width, size.height};
  delegate_.windowDidResize();
}

void FakePanelWindow::setMinimumContentSize(Size size) {
  record("panel.minimum");
  minimumSize = size;
}

void FakePanelWindow::makeKeyAndOrderFront() {
  record("panel.front");
  visible = true;
  key = true;
}

void FakePanelWindow::setFloating(bool value) {
  record(value ? "panel.floating" : "panel.normal");
  floating = value;
}

void FakePanelWindow::orderOut() {
  record("panel.orderOut");
  visible = false;
  key = false;
}

void FakePanelWindow::deminiaturize() {
  record("panel.deminiaturize");
  userDeminiaturize();
}

void FakePanelWindow::setDragStripFrame(const Rect& frame) {
  record("panel.strip");
  dragStrip = frame;
}

void FakePanelWindow::setDragStripHidden(bool hidden) {
  dragStripHidden = hidden;
}

void FakePanelWindow::showPrivacyShield() {
  privacyShieldShown = true;
}

void FakePanelWindow::hidePrivacyShield() {
  privacyShieldShown = false;
}

void FakePanelWindow::userResize(Size size) {
  resize(size);
}

void FakePanelWindow::userMiniaturize() {
  if (miniaturized)
    return;
  miniaturized = true;
  key = false;
  delegate_.windowDidMiniaturize();
}

void FakePanelWindow::userDeminiaturize() {
  if (!miniaturized)
    return;
  miniaturized = false;
  delegate_.windowDidDeminiaturize();
}

// The delegate is asked first, and its refusal leaves the panel visible and key as it was.
bool FakePanelWindow::userClose() {
  if (!delegate_.windowShouldClose())
    return false;
  visible = false;
  key = false;
  return true;
}

std::unique_ptr<PanelWindow> FakePanelWindows::makePanel(PanelWindowDelegate& delegate,
                                                         WebView* web, const std::string& title,
                                                         Size size) {
  // The panel gets its own copy of the work area, so a later change to the desktop's reaches only
  // panels made afterwards.
  auto panel = std::make_unique<FakePanelWindow>(delegate, web, title, size, visibleArea);
  panel->events = events;
  made.push_back(panel.get());
  return panel;
}

} // namespace zindle::test
