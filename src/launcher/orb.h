// Orb is the launcher button: the round 68-point button that fills the launcher
// window. A click (and the assistive press) calls `activate`; a drag moves the window
// and, when it ends, puts it back inside its screen's work area and remembers the
// place under "orbX" and "orbY"; a right click calls `contextMenu`. It paints itself
// per theme from its images, falling back to drawn shapes where an image is missing,
// with the pending dot over it, and in "frost" cross-fades between its closed and
// open images while the panel opens or closes. What it paints is first worked out
// as an OrbDrawing, a list of plain drawing steps, so the look can be checked
// without a display.
#pragma once

#include "base/geometry.h"
#include "launcher/launcher_interaction.h"
#include "platform/clock.h"
#include "platform/launcher_window.h"
#include "platform/scheduler.h"
#include "platform/screens.h"
#include "platform/user_defaults.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zindle {

inline constexpr const char* kOrbOpenLabel = "Zindle 열기";
inline constexpr const char* kOrbCloseLabel = "Zindle 닫기";
inline constexpr const char* kOrbOpenToolTip = "클릭하여 열기 · 드래그하여 이동";
inline constexpr const char* kOrbCloseToolTip = "클릭하여 닫기 · 드래그하여 이동";
inline constexpr Color kOrbGrey = {0.19, 0.19, 0.19, 1};
inline constexpr Color kOrbPink = {1.0, 0.176, 0.333, 1}; // the desktop-neutral pink
inline constexpr Color kOrbDarkGrey = {1.0 / 3, 1.0 / 3, 1.0 / 3, 1};
inline constexpr Color kOrbRetroGold = {0.85, 0.65, 0.22, 1};
inline constexpr Color kOrbWhite = {1, 1, 1, 1};

// One step of painting the button, in its bottom-left coordinates.
struct OrbDrawStep {
  enum class Kind { image, roundedRect, text, oval, ovalStroke };
  enum class Slot { image, pressedImage, openImage };
  Kind kind = Kind::image;
  Rect rect;
  Slot slot = Slot::image; // image
  double alpha = 1;        // image
  double radius = 0;       // roundedRect
  Color color;             // every kind but image
  std::string text;        // text, with `size` its font size
  double size = 0;
  double lineWidth = 0; // ovalStroke
  bool operator==(const OrbDrawStep&) const = default;
};
using OrbDrawing = std::vector<OrbDrawStep>;

// What the picture depends on.
struct OrbLookState {
  Rect bounds = {0, 0, 68, 68};
  std::string theme = "mono";
  bool pressed = false;
  bool reduceMotion = false;
  double progress = 0; // the disclosure's, for "frost"
  bool pending = false;
  // The images present, with their sizes.
  std::optional<Size> image;
  std::optional<Size> pressedImage;
  std::optional<Size> openImage;
};
OrbDrawing orbDrawing(const OrbLookState& look);

class Orb final : public LauncherWindowDelegate {
public:
  static constexpr double kFrameInterval = 1.0 / 60;
  static constexpr double kAccessibilityPressSeconds = 0.12;

  struct Services {
    Scheduler& scheduler;
    Clock& clock;
    UserDefaults& defaults;
    Screens& screens;
    LauncherWindows& windows; // the desktop's reduce-motion setting
  };

  explicit Orb(Services services);
  ~Orb() override;
  Orb(const Orb&) = delete;
  Orb& operator=(const Orb&) = delete;

  // The window the button fills, or null; it must outlive its use here.
  void setWindow(LauncherWindow* window) { window_ = window; }
  LauncherWindow* window() const { return window_; }

  std::function<void()> activate;
  // The context menu of a right click goes up here; nothing happens without one.
  std::function<void()> contextMenu;

  bool pending() const { return pending_; }
  void setPending(bool pending);
  const std::string& theme() const { return theme_; }
  void setTheme(const std::string& theme);
  // The images, any of them null; they take effect with the next picture.
  void setImages(std::shared_ptr<LauncherImage> image, std::shared_ptr<LauncherImage> pressed,
                 std::shared_ptr<LauncherImage> open);
  const std::shared_ptr<LauncherImage>& image() const { return image_; }
  const std::shared_ptr<LauncherImage>& pressedImage() const { return pressedImage_; }
  const std::shared_ptr<LauncherImage>& openImage() const { return openImage_; }
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }

  void setExpanded(bool expanded, bool animated);
  const LauncherDisclosure& disclosure() const { return disclosure_; }
  const LauncherInteraction& interaction() const { return interaction_; }
  bool animating() const { return disclosureTimer_ != nullptr; }
  bool accessibilityPressed() const { return accessibilityPressed_; }
  const std::string& label() const { return label_; }
  const std::string& toolTip() const { return toolTip_; }

  // The picture as it would be painted now.
  OrbDrawing drawing() const;

  void mouseDown(Point pointer) override;
  void mouseDragged(Point pointer) override;
  void mouseUp(Point pointer) override;
  void rightMouseDown() override;
  bool accessibilityPerformPress() override;
  void draw(LauncherCanvas& canvas) override;

private:
  double uptime() const { return services_.clock.uptime().count(); }
  void redraw(bool shapeChanged = false);
  void setTexts(const std::string& label, const std::string& toolTip);
  void tick();

  Services services_;
  LauncherWindow* window_ = nullptr;
  bool pending_ = false;
  std::shared_ptr<LauncherImage> image_;
  std::shared_ptr<LauncherImage> pressedImage_;
  std::shared_ptr<LauncherImage> openImage_;
  bool reduceMotion_ = false;
  LauncherDisclosure disclosure_;
  std::unique_ptr<Timer> disclosureTimer_;
  LauncherInteraction interaction_;
  bool accessibilityPressed_ = false;
  std::unique_ptr<Timer> accessibilityReset_;
  std::string theme_ = "mono";
  Point origin_;
  Point start_;
  bool systemMove_ = false; // a drag handed to the window system
  std::string label_ = kOrbOpenLabel;
  std::string toolTip_ = kOrbOpenToolTip;
};

} // namespace zindle
