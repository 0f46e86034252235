/*
 * Creates the panel once, then shows, hides and resizes that same window. The ways out of view
 * lock protected content and collapse the launcher button; the ways back restore the web content
 * and expand it. The button may be absent, so each use tests it first. resizeContent and
 * updateDragRegion share shell_.layoutBaseWidth, the width the current layout was made for.
 */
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
  // Has to run before makePanel, which is handed shell_.web.
  makeWebView();
  shell_.window =
      platform_.panelWindows.makePanel(*this, shell_.web.get(), kPanelTitle, kInitialPanelSize);
  PanelWindow& window = *shell_.window;
  window.setMinimumContentSize(kInitialPanelSize);
  updateDragRegion();
  // Both lambdas refer to the window that shell_.window owns, so the glass must not call them
  // after that window is destroyed.
  launcher_->state().glass =
      std::make_unique<GlassBackground>([&window] { return window.addGlassPatch(); },
                                        [&window] { return window.contentSize().height; });
  nativeCards_->installNativeCards();

  // Without its page the panel shows an empty web view; nothing is reported.
  if (shell_.page)
    shell_.web->loadFile(*shell_.page);
}

void AppDelegate::showInfo() {
  PanelWindow* window = shell_.window.get();
  if (!window)
    return;
  if (Orb* orb = launcher_->state().orb.get())
    orb->setPending(false);
  // Only a hidden panel is placed beside the button; one already on screen keeps its position.
  if (!window->isVisible())
    launcher_->positionBesideOrb();
  if (window->isMiniaturized())
    window->deminiaturize();
  window->makeKeyAndOrderFront();
  readAccess_->restoreWebAfterRemasking();
  if (Orb* orb = launcher_->state().orb.get())
    orb->setExpanded(true, true);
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
  // Runs even when there is no window, and before the panel leaves the screen.
  protection_->lockProtected(ProtectionController::ProtectedLockReason::hidden);
  if (shell_.window)
    shell_.window->orderOut();
  if (Orb* orb = launcher_->state().orb.get())
    orb->setExpanded(false, true);
}

bool AppDelegate::windowShouldClose() {
  // The panel is only ever hidden, so its page lives on.
  hideInfo();
  return false;
}

void AppDelegate::windowDidMiniaturize() {
  protection_->lockProtected(ProtectionController::ProtectedLockReason::hidden);
  if (Orb* orb = launcher_->state().orb.get())
    orb->setExpanded(false, true);
}

void AppDelegate::windowDidDeminiaturize() {
  readAccess_->restoreWebAfterRemasking();
  if (Orb* orb = launcher_->state().orb.get())
    orb->setExpanded(true, true);
}

void AppDelegate::resizeContent(double width) {
  PanelWindow* window = shell_.window.get();
  if (!window)
    return;
  const Rect frame = window->frame();
  const Size size = resizedContentSize(window->contentSize(), shell_.layoutBaseWidth, width);
  // The line above still needs the old base width, so it is replaced only here. It is also set
  // before the window is resized, because windowDidResize computes the drag strip from it.
  shell_.layoutBaseWidth = width;
  window->setMinimumContentSize({width, kPanelHeight});
  window->setContentSize(size);
  // The frame is the content area: the panel has no decorations.
  const Rect visible = window->visibleArea().value_or(frame);
  // `frame` was read before the resize, so the new origin follows from the old position and the
  // new size. It also stands in for the visible area when none is known.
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
  nativeCards_->requestNativeCardsLayout();
}

} // namespace zindle
