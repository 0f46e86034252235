#include "app/app_delegate.h"

#include "launcher/launcher_theme.h"

namespace zindle {
namespace {

std::shared_ptr<LauncherImage> loadLauncherImage(LauncherWindows& windows,
                                                 const std::filesystem::path& resources,
                                                 const std::string& name) {
  if (name.empty())
    return nullptr;
  return windows.loadImage(resources / (name + ".png"));
}

} // namespace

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
  // The status item's menu becomes the button's context menu here, when there is one.

  if (const auto main = platform_.screens.mainVisibleFrame())
    floating.setFrameOrigin(defaultOrbOrigin(*main));
  const UserDefaults& defaults = platform_.defaults;
  if (const auto remembered = rememberedOrbOrigin(defaults.number("orbX"), defaults.number("orbY"),
                                                  platform_.screens.visibleFrames()))
    floating.setFrameOrigin(*remembered);
  floating.orderFrontRegardless();
}

void AppDelegate::updateOrbTheme() {
  const Json* content = objectMember(state(), "privateContent");
  const LauncherLook look = launcherLook(content ? objectMember(*content, "settings") : nullptr);
  Orb* orb = shell_.orb.get();
  if (!orb)
    return;
  // Loaded anew every time, so images replaced on disk show at the next publication.
  const LauncherImageNames names = launcherImageNames(look.theme, look.frost);
  LauncherWindows& windows = platform_.launcherWindows;
  const auto resources = platform_.bundle.resourcesDirectory();
  auto image = loadLauncherImage(windows, resources, names.image);
  auto pressed = loadLauncherImage(windows, resources, names.pressedImage);
  auto open = loadLauncherImage(windows, resources, names.openImage);
  orb->setImages(std::move(image), std::move(pressed), std::move(open));
  orb->setTheme(look.theme);
  orb->setReduceMotion(look.reduceMotion);
  const PanelWindow* window = shell_.window.get();
  orb->setExpanded(window && window->isVisible() && !window->isMiniaturized(), false);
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
