/*
 * Makes the panel and its web view once, then shows, hides and sizes that same pair. Early engine
 * preparation and window making both start from locatePage, so they go by the same page, and the
 * window can be made without the preparation. The view the page reports becomes a base width kept
 * in state_, from which the content size, its minimum and the drag region follow.
 */
#include "bridge/panel_controller.h"

#include "base/uuid.h"
#include "bridge/page_location.h"
#include "bridge/panel_layout.h"
#include "bridge/window_drag_strip.h"
#include "platform/bundle.h"

namespace zindle {
namespace {

constexpr const char* kPanelTitle = "Zindle";

} // namespace

// alive_ owns nothing: its empty deleter leaves the controller to its real owner, while weak
// references taken from it tell late callbacks whether the controller still exists.
PanelController::PanelController(Services services, StoreState& store, const BridgeRoutes& routes,
                                 const PublicationListeners& listeners, Host& host)
    : alive_(this, [](PanelController*) {}), services_(services), store_(store), routes_(routes),
      listeners_(listeners), host_(host) {
  state_.stateEpoch = makeUuid();
}

PanelController::~PanelController() {
  // Answers and turns still owed find the controller gone from here on.
  alive_.reset();
}

void PanelController::prepareWebEngine() {
  if (state_.window)
    return;
  locatePage();
  services_.webViews.prepare(state_.page);
}

void PanelController::makeWindow() {
  if (state_.window)
    return;
  locatePage();
  // The web view comes first because the panel is made around it. This also installs the
  // bootstrap, which must be in place before the page is loaded below.
  makeWebView();
  state_.window =
      services_.panelWindows.makePanel(*this, state_.web.get(), kPanelTitle, kInitialPanelSize);
  PanelWindow& window = *state_.window;
  window.setMinimumContentSize(kInitialPanelSize);
  updateDragRegion();
  host_.installGlass(window);
  host_.installNativeCards();

  // Without its page the panel shows an empty web view; nothing is reported.
  if (state_.page)
    state_.web->loadFile(*state_.page);
}

void PanelController::locatePage() {
  // An empty path means the folder has not been found yet. Once it is known, a page that was
  // missing then is not looked for again.
  if (!state_.resources.empty())
    return;
  state_.resources = resolvedResources(services_.bundle.resourcesDirectory());
  state_.page = expectedPagePath(state_.resources);
}

void PanelController::showInfo() {
  PanelWindow* window = state_.window.get();
  if (!window)
    return;
  host_.setOrbPending(false);
  // A panel already visible keeps the place the user gave it; a hidden one is placed before it is
  // brought to the front.
  if (!window->isVisible())
    host_.positionBesideOrb();
  if (window->isMiniaturized())
    window->deminiaturize();
  window->makeKeyAndOrderFront();
  host_.restoreWebAfterRemasking();
  host_.setOrbExpanded(true);
  plainEvent("quovin-resume");
}

void PanelController::hideInfo() {
  // Locks while the panel is still up, before it leaves the screen.
  host_.lockProtectedForHiding();
  if (state_.window)
    state_.window->orderOut();
  host_.setOrbExpanded(false);
}

bool PanelController::windowShouldClose() {
  // The panel is only ever hidden, so its page lives on.
  hideInfo();
  return false;
}

void PanelController::windowDidMiniaturize() {
  host_.lockProtectedForHiding();
  host_.setOrbExpanded(false);
}

void PanelController::windowDidDeminiaturize() {
  host_.restoreWebAfterRemasking();
  host_.setOrbExpanded(true);
}

void PanelController::layoutCommand(const Json& payload, const ReplyCallback& reply) {
  // The flags are ranked: settings wins over expanded, and expanded over collapsed. With both
  // expanded and collapsed true the base is 712; with none true it is 462.
  const bool settings = boolMember(payload, "settings");
  const double width = settings                           ? kSettingsLayoutBaseWidth
                       : boolMember(payload, "expanded")  ? kExpandedLayoutBaseWidth
                       : boolMember(payload, "collapsed") ? kCollapsedLayoutBaseWidth
                                                          : kInitialLayoutBaseWidth;
  resizeContent(width);
  if (PanelWindow* window = state_.window.get())
    window->setDragStripHidden(settings);
  // The strip depends on the base width as well as the window's size, so it is worked out again
  // here.
  updateDragRegion();
  reply(Json(true), std::nullopt);
}

void PanelController::hideCommand(const Json&, const ReplyCallback& reply) {
  hideInfo();
  reply(Json(true), std::nullopt);
}

void PanelController::resizeContent(double width) {
  PanelWindow* window = state_.window.get();
  if (!window)
    return;
  const Rect frame = window->frame();
  // Needs the old base, so it runs before layoutBaseWidth is overwritten: content 500 wide at base
  // 462 has 38 extra, and a new base of 712 gives 750. The frame is likewise read before resizing,
  // as its old top-right corner anchors the new origin.
  const Size size = resizedContentSize(window->contentSize(), state_.layoutBaseWidth, width);
  state_.layoutBaseWidth = width;
  window->setMinimumContentSize({width, kPanelHeight});
  window->setContentSize(size);
  // The frame is the content area: the panel has no decorations.
  const Rect visible = window->visibleArea().value_or(frame);
  window->setFrameOrigin(frameOriginInside(frame, size, visible));
}

void PanelController::updateDragRegion() {
  if (!state_.window)
    return;
  const Size size = state_.window->contentSize();
  state_.window->setDragStripFrame(
      WindowDragStrip::dragFrame({0, 0, size.width, size.height}, state_.layoutBaseWidth));
}

void PanelController::windowDidResize() {
  updateDragRegion();
  host_.requestNativeCardsLayout();
}

} // namespace zindle
