// The launcher's looks and places, worked out from the page's settings and the
// screens: which theme and frost colour a settings dictionary names, which images
// a theme shows, where the launcher goes by default or by its remembered origin, and
// where the panel opens beside it.
#pragma once

#include "base/geometry.h"
#include "base/json.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

inline constexpr double kLauncherSize = 68.0;
inline constexpr std::array<std::string_view, 5> kLauncherThemes = {"mono", "pink", "frost",
                                                                    "mochi", "retro"};

enum class FrostColor { silver, blue, gold, rose, violet };
inline constexpr std::array<FrostColor, 5> kFrostColors = {
    FrostColor::silver, FrostColor::blue, FrostColor::gold, FrostColor::rose, FrostColor::violet};

std::string_view rawValue(FrostColor color);
// The colour named exactly by `setting`; silver for anything else.
FrostColor frostColor(const std::optional<std::string>& setting);
std::string closedLauncherPath(FrostColor color);
std::string openLauncherPath(FrostColor color);

// The resource names (without ".png") of a theme's images; empty where it has none.
struct LauncherImageNames {
  std::string image;
  std::string pressedImage;
  std::string openImage;
};

// What `settings` (the "settings" of the preferences, or null) asks of the launcher.
struct LauncherLook {
  std::string theme; // one of kLauncherThemes
  FrostColor frost = FrostColor::silver;
  bool reduceMotion = false;
};
LauncherLook launcherLook(const Json* settings);
LauncherImageNames launcherImageNames(const std::string& theme, FrostColor frost);
// Every launcher image name of every theme and colour.
std::vector<std::string> allLauncherImageNames();

class Orb;
class LauncherWindows;

// Gives `orb` the look `settings` asks for: its images read anew from `resources`
// (a missing one stays empty), its theme and reduce-motion preference, and at once
// the open or closed picture of `expanded`.
void applyLauncherTheme(Orb& orb, LauncherWindows& windows, const std::filesystem::path& resources,
                        const Json* settings, bool expanded);

// 20 points left of the right edge, centred vertically.
Point defaultOrbOrigin(const Rect& visible);
// The remembered origin, when one of `visibleFrames` holds the whole launcher there.
std::optional<Point> rememberedOrbOrigin(std::optional<double> x, std::optional<double> y,
                                         const std::vector<Rect>& visibleFrames);
// The launcher's origin pulled back inside `visible`.
Point clampedOrbOrigin(Point origin, const Rect& visible);
// The panel's origin: its right edge 8 points left of the launcher (`orb`, or the
// visible frame itself without one), centred on the launcher's middle, 6 points
// inside the visible frame, the left and bottom margins winning.
Point positionBesideOrb(const Rect& visible, Size panel, const std::optional<Rect>& orb);

} // namespace zindle
