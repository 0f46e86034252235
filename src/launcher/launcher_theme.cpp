/*
 * Turns the page's settings into a theme, image names and finally pictures on the button, and does
 * the arithmetic for where button and panel sit. launcherLook reduces the settings to known
 * values, launcherImageNames maps those to resource names, and applyLauncherTheme loads the files
 * and hands them over. The placing functions only take rectangles and return origins; moving a
 * window is left to the caller.
 */
#include "launcher/launcher_theme.h"

#include "launcher/orb.h"

#include <algorithm>

namespace zindle {

// These words are both the accepted setting values and a part of the image file names, so changing
// one affects both.
std::string_view rawValue(FrostColor color) {
  switch (color) {
  case FrostColor::silver:
    return "silver";
  case FrostColor::blue:
    return "blue";
  case FrostColor::gold:
    return "gold";
  case FrostColor::rose:
    return "rose";
  case FrostColor::violet:
    return "violet";
  }
  return "silver";
}

FrostColor frostColor(const std::optional<std::string>& setting) {
  if (setting)
    for (const FrostColor color : kFrostColors)
      if (rawValue(color) == *setting)
        return color;
  return FrostColor::silver;
}

std::string closedLauncherPath(FrostColor color) {
  return "themes/frost/quovin-" + std::string(rawValue(color)) + "-closed";
}

std::string openLauncherPath(FrostColor color) {
  return "themes/frost/quovin-" + std::string(rawValue(color)) + "-open";
}

LauncherLook launcherLook(const Json* settings) {
  const Json empty = Json::object();
  const Json& s = settings ? *settings : empty;
  LauncherLook look;
  const std::string theme = stringMember(s, "theme").value_or("mono");
  const bool known =
      std::find(kLauncherThemes.begin(), kLauncherThemes.end(), theme) != kLauncherThemes.end();
  // An unknown theme becomes mono here, which keeps the theme within kLauncherThemes for
  // everything after it.
  look.theme = known ? theme : "mono";
  look.frost = frostColor(stringMember(s, "frostColor"));
  // A true "motion" setting turns motion reduction on.
  look.reduceMotion = boolMember(s, "motion");
  return look;
}

LauncherImageNames launcherImageNames(const std::string& theme, FrostColor frost) {
  if (theme == "pink")
    return {"keycap", "", ""};
  if (theme == "frost")
    return {closedLauncherPath(frost), "", openLauncherPath(frost)};
  if (theme == "mochi" || theme == "retro")
    return {"themes/" + theme + "/launcher", "themes/" + theme + "/launcher-press", ""};
  return {"themes/mono/launcher", "", ""};
}

// Kept by hand alongside launcherImageNames: an image added there must be added here too.
std::vector<std::string> allLauncherImageNames() {
  std::vector<std::string> names = {"keycap",
                                    "themes/mono/launcher",
                                    "themes/mochi/launcher",
                                    "themes/mochi/launcher-press",
                                    "themes/retro/launcher",
                                    "themes/retro/launcher-press"};
  for (const FrostColor color : kFrostColors) {
    names.push_back(closedLauncherPath(color));
    names.push_back(openLauncherPath(color));
  }
  return names;
}

void applyLauncherTheme(Orb& orb, LauncherWindows& windows, const std::filesystem::path& resources,
                        const Json* settings, bool expanded) {
  const LauncherLook look = launcherLook(settings);
  const LauncherImageNames names = launcherImageNames(look.theme, look.frost);
  const auto load = [&](const std::string& name) -> std::shared_ptr<LauncherImage> {
    if (name.empty())
      return nullptr;
    return windows.loadImage(resources / (name + ".png"));
  };
  auto image = load(names.image);
  auto pressed = load(names.pressedImage);
  auto open = load(names.openImage);
  // setImages asks for no redraw, so it goes before setTheme, which does. The final setExpanded is
  // unanimated and so ends a running cross-fade at its last picture.
  orb.setImages(std::move(image), std::move(pressed), std::move(open));
  orb.setTheme(look.theme);
  orb.setReduceMotion(look.reduceMotion);
  orb.setExpanded(expanded, false);
}

Point defaultOrbOrigin(const Rect& visible) {
  // 88 is the launcher's 68 plus the margin of 20, and 34 is half of 68. A 1440 by 900 frame at
  // the origin gives (1352, 416).
  return {visible.maxX() - 88, visible.y + visible.height * 0.5 - 34};
}

std::optional<Point> rememberedOrbOrigin(std::optional<double> x, std::optional<double> y,
                                         const std::vector<Rect>& visibleFrames) {
  // Without an x nothing counts as remembered, while a missing y is taken as 0.
  if (!x)
    return std::nullopt;
  const Rect orb = {*x, y.value_or(0), kLauncherSize, kLauncherSize};
  for (const Rect& frame : visibleFrames) {
    if (orb.minX() >= frame.minX() && orb.maxX() <= frame.maxX() && orb.minY() >= frame.minY() &&
        orb.maxY() <= frame.maxY())
      return orb.origin();
  }
  return std::nullopt;
}

Point clampedOrbOrigin(Point origin, const Rect& visible) {
  return {std::max(visible.minX(), std::min(visible.maxX() - kLauncherSize, origin.x)),
          std::max(visible.minY(), std::min(visible.maxY() - kLauncherSize, origin.y))};
}

Point positionBesideOrb(const Rect& visible, Size panel, const std::optional<Rect>& orb) {
  const Rect o = orb.value_or(visible);
  const double midY = o.y + o.height * 0.5;
  // With that frame, the launcher at (1352, 416) and a 400 by 600 panel, x is 1352 - 400 - 8 = 944
  // and y is 450 - 300 = 150.
  return {std::max(visible.minX() + 6,
                   std::min(visible.maxX() - panel.width - 6, o.minX() - panel.width - 8)),
          std::max(visible.minY() + 6,
                   std::min(visible.maxY() - panel.height - 6, midY - panel.height * 0.5))};
}

} // namespace zindle
