#include "app/app_delegate.h"

#include "launcher/launcher_theme.h"

namespace zindle {

void AppDelegate::makeOrb() {
  if (shell_.orb)
    return;
  shell_.orb = std::make_unique<Orb>(Orb::Services{
      .scheduler = platform_.scheduler,
      .clock = platform_.clock,
      .defaults = platform_.defaults,
      .screens = platform_.screens,
      .windows = platform_.launcherWindows,
  });
  Orb& orb = *shell_.orb;
  shell_.floating = platform_.launcherWindows.makeWindow(orb, {kLauncherSize, kLauncherSize});
  LauncherWindow& floating = *shell_.floating;
  orb.setWindow(&floating);
  updateOrbTheme();
  floating.setAccessibilityLabel(kOrbOpenLabel);
  floating.setToolTip(kOrbOpenToolTip);

  orb.activate = [weak = weakSelf()] {
    const auto self = weak.lock();
    if (!self)
      return;
    self->shell_.interfaceSounds->play(InterfaceSounds::Cue::launcher);
    // Hiding takes the same steps as the page's own hide request.
    const PanelWindow* window = self->shell_.window.get();
    if (window && window->isVisible() && !window->isMiniaturized())
      return self->hideInfo();
    self->showInfo();
  };
  // The status item's menu, as a menu of the button's own.
  shell_.orbMenu = platform_.menus.makeContextMenu(shell_.statusMenu);
  orb.contextMenu = [weak = weakSelf()] {
    const auto self = weak.lock();
    if (self && self->shell_.orbMenu)
      self->shell_.orbMenu->popUp();
  };

  if (const auto main = platform_.screens.mainVisibleFrame())
    floating.setFrameOrigin(defaultOrbOrigin(*main));
  const UserDefaults& defaults = platform_.defaults;
  if (const auto remembered = rememberedOrbOrigin(defaults.number("orbX"), defaults.number("orbY"),
                                                  platform_.screens.visibleFrames()))
    floating.setFrameOrigin(*remembered);
  floating.orderFrontRegardless();
}

void AppDelegate::updateOrbTheme() {
  Orb* orb = shell_.orb.get();
  if (!orb)
    return;
  const Json* content = objectMember(state(), "privateContent");
  const PanelWindow* window = shell_.window.get();
  // Images are read anew every time, so images replaced on disk show at the next
  // publication.
  applyLauncherTheme(*orb, platform_.launcherWindows, platform_.bundle.resourcesDirectory(),
                     content ? objectMember(*content, "settings") : nullptr,
                     window && window->isVisible() && !window->isMiniaturized());
}

void AppDelegate::resetOrb() {
  // The remembered place stays: the next launch goes back to it.
  const auto main = platform_.screens.mainVisibleFrame();
  if (main && shell_.floating)
    shell_.floating->setFrameOrigin(defaultOrbOrigin(*main));
}

void AppDelegate::positionBesideOrb() {
  PanelWindow* window = shell_.window.get();
  if (!window)
    return;
  std::optional<Rect> visible;
  if (shell_.floating)
    visible = shell_.floating->screenVisibleFrame();
  if (!visible)
    visible = platform_.screens.mainVisibleFrame();
  if (!visible)
    return;
  const std::optional<Rect> orb =
      shell_.floating ? std::optional<Rect>(shell_.floating->frame()) : std::nullopt;
  window->setFrameOrigin(zindle::positionBesideOrb(*visible, window->frame().size(), orb));
}

} // namespace zindle
