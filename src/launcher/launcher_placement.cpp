/*
 * Builds the launcher button and its window, connects them to the panel, and keeps the two in
 * step. Until makeOrb has run, the methods that act on the button do nothing, and
 * positionBesideOrb works from the main screen. Clicks reach the panel through callbacks that hold
 * only a weak pointer to the controller. Pending, expanded and theme changes are passed on to the
 * button, while the panel's place is worked out from the launcher window's frame.
 */
#include "launcher/launcher_controller.h"

#include "launcher/launcher_theme.h"

namespace zindle {

// alive_ owns nothing, as its deleter is empty. It exists so that callbacks can hold weak pointers
// that expire when the controller's members are destroyed.
LauncherController::LauncherController(Services services, const StoreState& store,
                                       PanelController& panel, const Menu& statusMenu)
    : alive_(this, [](LauncherController*) {}), services_(services), store_(store), panel_(panel),
      statusMenu_(statusMenu) {
  state_.interfaceSounds = std::make_unique<InterfaceSounds>(
      InterfaceSounds::fileLoader(services_.soundClips, services_.bundle.resourcesDirectory()));
}

void LauncherController::makeOrb() {
  // A second call keeps the existing button, window and callbacks.
  if (state_.orb)
    return;
  state_.orb = std::make_unique<Orb>(Orb::Services{
      .scheduler = services_.scheduler,
      .clock = services_.clock,
      .defaults = services_.defaults,
      .screens = services_.screens,
      .windows = services_.launcherWindows,
  });
  Orb& orb = *state_.orb;
  state_.floating = services_.launcherWindows.makeWindow(orb, {kLauncherSize, kLauncherSize});
  LauncherWindow& floating = *state_.floating;
  orb.setWindow(&floating);
  updateOrbTheme();
  floating.setAccessibilityLabel(kOrbOpenLabel);
  floating.setToolTip(kOrbOpenToolTip);

  orb.activate = [weak = std::weak_ptr<LauncherController>(alive_)] {
    const auto self = weak.lock();
    if (!self)
      return;
    self->state_.interfaceSounds->play(InterfaceSounds::Cue::launcher);
    // Hiding takes the same steps as the page's own hide request.
    const PanelWindow* window = self->panel_.window();
    // A miniaturized window counts as closed, so a click on the button then shows the panel
    // instead of hiding it.
    if (window && window->isVisible() && !window->isMiniaturized())
      return self->panel_.hideInfo();
    self->panel_.showInfo();
  };
  // The status item's menu, as a menu of the button's own.
  state_.orbMenu = services_.menus.makeContextMenu(statusMenu_);
  orb.contextMenu = [weak = std::weak_ptr<LauncherController>(alive_)] {
    const auto self = weak.lock();
    if (self && self->state_.orbMenu)
      self->state_.orbMenu->popUp();
  };

  if (const auto main = services_.screens.mainVisibleFrame())
    floating.setFrameOrigin(defaultOrbOrigin(*main));
  const UserDefaults& defaults = services_.defaults;
  // Applied after the default place, which therefore stands when no stored origin fits wholly
  // inside one of the current screens.
  if (const auto remembered = rememberedOrbOrigin(defaults.number("orbX"), defaults.number("orbY"),
                                                  services_.screens.visibleFrames()))
    floating.setFrameOrigin(*remembered);
  floating.orderFrontRegardless();
}

void LauncherController::setPending(bool pending) {
  if (state_.orb)
    state_.orb->setPending(pending);
}

void LauncherController::setExpanded(bool expanded) {
  if (state_.orb)
    state_.orb->setExpanded(expanded, true);
}

void LauncherController::installGlass(PanelWindow& window) {
  // Both callbacks keep a reference to the window, so it must stay alive for as long as the glass
  // may call them.
  state_.glass =
      std::make_unique<GlassBackground>([&window] { return window.addGlassPatch(); },
                                        [&window] { return window.contentSize().height; });
}

void LauncherController::statusMenuChanged(const Menu& statusMenu) {
  if (state_.orbMenu)
    state_.orbMenu->update(statusMenu);
}

void LauncherController::updateOrbTheme() {
  Orb* orb = state_.orb.get();
  if (!orb)
    return;
  const Json* content = objectMember(stateDocument(store_), "privateContent");
  const PanelWindow* window = panel_.window();
  // Images are read anew every time, so images replaced on disk show at the next
  // publication.
  applyLauncherTheme(*orb, services_.launcherWindows, services_.bundle.resourcesDirectory(),
                     content ? objectMember(*content, "settings") : nullptr,
                     window && window->isVisible() && !window->isMiniaturized());
}

void LauncherController::resetOrb() {
  // The remembered place stays: the next launch goes back to it.
  const auto main = services_.screens.mainVisibleFrame();
  if (main && state_.floating)
    state_.floating->setFrameOrigin(defaultOrbOrigin(*main));
}

void LauncherController::positionBesideOrb() {
  PanelWindow* window = panel_.window();
  if (!window)
    return;
  std::optional<Rect> visible;
  // The launcher's own screen comes first, so that the panel opens on the screen where the button
  // is.
  if (state_.floating)
    visible = state_.floating->screenVisibleFrame();
  if (!visible)
    visible = services_.screens.mainVisibleFrame();
  if (!visible)
    return;
  const std::optional<Rect> orb =
      state_.floating ? std::optional<Rect>(state_.floating->frame()) : std::nullopt;
  // The qualifier is needed because this method hides the free function of the same name.
  window->setFrameOrigin(zindle::positionBesideOrb(*visible, window->frame().size(), orb));
}

} // namespace zindle
