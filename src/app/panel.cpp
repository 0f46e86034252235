#include "app/app_delegate.h"

#include "app/panel_layout.h"
#include "bridge/page_location.h"
#include "launcher/window_drag_strip.h"

namespace zindle {
namespace {

constexpr const char* kPanelTitle = "Zindle";

} // namespace

void AppDelegate::makeWindow() {
  if (shell_.window)
    return;
  shell_.resources = resolvedResources(platform_.bundle.resourcesDirectory());
  shell_.page = expectedPagePath(shell_.resources);
  makeWebView();
  shell_.window =
      platform_.panelWindows.makePanel(*this, shell_.web.get(), kPanelTitle, kInitialPanelSize);
  PanelWindow& window = *shell_.window;
  window.setMinimumContentSize(kInitialPanelSize);
  updateDragRegion();
  // Until the launcher button places the panel beside itself, the panel starts where
  // a desktop's floating tools do: in the top-right corner of the work area.
  if (const auto area = window.visibleArea())
    window.setFrameOrigin(initialPanelOrigin(window.frame().size(), *area));
  // The native card list goes in here, over the web view and under the privacy shield.

  // Without its page the panel shows an empty web view; nothing is reported.
  if (shell_.page)
    shell_.web->loadFile(*shell_.page);
}

void AppDelegate::showInfo() {
  PanelWindow* window = shell_.window.get();
  if (!window)
    return;
  // Before this: the launcher button's pending mark is cleared, and a panel that is
  // not visible is placed beside the button.
  if (window->isMiniaturized())
    window->deminiaturize();
  window->makeKeyAndOrderFront();
  // Here revealed content re-masked meanwhile comes back, and the launcher button
  // expands.
  plainEvent("quovin-resume");
}

bool AppDelegate::applicationShouldHandleReopen() {
  // Without a panel (a launch that failed) whatever is up, such as its alert,
  // comes forward instead.
  if (!shell_.window)
    return true;
  showInfo();
  return false;
}

void AppDelegate::hideInfo() {
  // Protected content is locked (reason hidden) before the panel goes; the launcher
  // button collapses after.
  if (shell_.window)
    shell_.window->orderOut();
}

bool AppDelegate::windowShouldClose() {
  // The panel is only ever hidden, so its page lives on.
  hideInfo();
  return false;
}

void AppDelegate::windowDidMiniaturize() {
  // Protected content is locked (reason hidden), then the launcher button collapses.
}

void AppDelegate::windowDidDeminiaturize() {
  // Revealed content re-masked meanwhile comes back, then the launcher button expands.
}

void AppDelegate::resizeContent(double width) {
  PanelWindow* window = shell_.window.get();
  if (!window)
    return;
  const Rect frame = window->frame();
  const Size size = resizedContentSize(window->contentSize(), shell_.layoutBaseWidth, width);
  shell_.layoutBaseWidth = width;
  window->setMinimumContentSize({width, kPanelHeight});
  window->setContentSize(size);
  // The frame is the content area: the panel has no decorations.
  const Rect visible = window->visibleArea().value_or(frame);
  window->setFrameOrigin(frameOriginInside(frame, size, visible));
}

void AppDelegate::updateDragRegion() {
  if (!shell_.window)
    return;
  const Size size = shell_.window->contentSize();
  shell_.window->setDragStripFrame(
      WindowDragStrip::dragFrame({0, 0, size.width, size.height}, shell_.layoutBaseWidth));
}

void AppDelegate::windowDidResize() {
  updateDragRegion();
  // Then the native card list is asked to lay itself out again.
}

} // namespace zindle
