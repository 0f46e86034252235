/*
 * Runs the launcher button: pointer events become clicks, drags or a menu, and the state that they
 * and the setters leave is turned into a picture when the window paints. drawing() gathers that
 * state, orbDrawing chooses the steps from it alone, and draw() carries them out on the canvas.
 * During a cross-fade the timer only asks for repaints; the progress comes from the clock, so a
 * late tick does not slow the fade. mouseDown has to come before the other pointer events of a
 * press, which rely on the start and origin it records. Without a window the button still keeps
 * its state.
 */
#include "launcher/orb.h"

#include "launcher/launcher_theme.h"

#include <algorithm>
#include <cmath>

namespace zindle {
namespace {

// A negative d grows the rectangle instead, which the retro picture uses.
Rect insetBy(const Rect& r, double d) {
  return {r.x + d, r.y + d, r.width - 2 * d, r.height - 2 * d};
}

OrbDrawStep imageStep(OrbDrawStep::Slot slot, const Rect& rect, double alpha = 1) {
  OrbDrawStep step;
  step.kind = OrbDrawStep::Kind::image;
  step.slot = slot;
  step.rect = rect;
  step.alpha = alpha;
  return step;
}

OrbDrawStep shapeStep(OrbDrawStep::Kind kind, const Rect& rect, const Color& color) {
  OrbDrawStep step;
  step.kind = kind;
  step.rect = rect;
  step.color = color;
  return step;
}

Color pendingColor(const std::string& theme) {
  if (theme == "mono")
    return kOrbWhite;
  if (theme == "frost")
    return kOrbDarkGrey;
  if (theme == "retro")
    return kOrbRetroGold;
  return kOrbPink;
}

} // namespace

OrbDrawing orbDrawing(const OrbLookState& look) {
  using Kind = OrbDrawStep::Kind;
  using Slot = OrbDrawStep::Slot;
  OrbDrawing steps;
  const Rect& bounds = look.bounds;
  if (look.theme == "mono" && look.image) {
    // A press shrinks the picture from 68 to 64 points, unless motion is reduced.
    steps.push_back(
        imageStep(Slot::image, insetBy(bounds, look.pressed && !look.reduceMotion ? 2 : 0)));
  } else if (look.theme == "mono") {
    OrbDrawStep square = shapeStep(Kind::roundedRect, insetBy(bounds, 7), kOrbGrey);
    square.radius = 15;
    steps.push_back(square);
    OrbDrawStep monogram = shapeStep(Kind::text, bounds, kOrbWhite);
    monogram.text = "T";
    monogram.size = 28;
    steps.push_back(monogram);
  } else if (look.theme == "frost" && look.image) {
    const Rect r = insetBy(bounds, 3);
    const Size size = *look.image;
    // Fits the whole image into the 62-point square without distorting it. A 124 by 62 image gets
    // a scale of 0.5 and is drawn 62 by 31, centred. The lower bound of 1 prevents a division by
    // zero for an empty image.
    const double s =
        std::min(r.height / std::max(size.height, 1.0), r.width / std::max(size.width, 1.0));
    const double w = size.width * s;
    const double h = size.height * s;
    const Rect drawn = {r.x + (r.width - w) * 0.5, r.y + (r.height - h) * 0.5, w, h};
    const double p = look.progress;
    // The two weights add up to 1, so at progress 0.25 the closed image has 0.75 and the open one
    // 0.25. Without an open image the closed one fills both steps.
    steps.push_back(imageStep(Slot::image, drawn, 1 - p));
    steps.push_back(imageStep(look.openImage ? Slot::openImage : Slot::image, drawn, p));
  } else {
    // Pink, mochi and retro come here, and so does frost when its closed image is missing.
    const bool usePressed = look.pressed && look.pressedImage;
    if (usePressed || look.image) {
      const double inset = look.theme == "retro" ? -4 : 3;
      steps.push_back(
          imageStep(usePressed ? Slot::pressedImage : Slot::image, insetBy(bounds, inset)));
    } else {
      Color pink = kOrbPink;
      pink.alpha = 0.65;
      OrbDrawStep square = shapeStep(Kind::roundedRect, insetBy(bounds, 4), pink);
      square.radius = 18;
      steps.push_back(square);
    }
  }
  if (look.pending) {
    // In bottom-left coordinates this lies near the top right corner. The numbers assume the
    // 68-point button and do not follow bounds.
    const Rect dot = {48, 48, 12, 12};
    steps.push_back(shapeStep(Kind::oval, dot, pendingColor(look.theme)));
    if (look.theme == "mono") {
      OrbDrawStep ring = shapeStep(Kind::ovalStroke, dot, kOrbGrey);
      ring.lineWidth = 2;
      steps.push_back(ring);
    }
  }
  return steps;
}

Orb::Orb(Services services) : services_(services) {}

Orb::~Orb() = default;

void Orb::setPending(bool pending) {
  pending_ = pending;
  redraw();
}

void Orb::setTheme(const std::string& theme) {
  theme_ = theme;
  redraw(true);
}

void Orb::setImages(std::shared_ptr<LauncherImage> image, std::shared_ptr<LauncherImage> pressed,
                    std::shared_ptr<LauncherImage> open) {
  image_ = std::move(image);
  pressedImage_ = std::move(pressed);
  openImage_ = std::move(open);
}

void Orb::setExpanded(bool expanded, bool animated) {
  // The old timer goes first, so a change without animation leaves no ticks behind.
  disclosureTimer_.reset();
  const bool animates =
      animated && theme_ == "frost" && !reduceMotion_ && !services_.windows.reduceMotion();
  disclosure_.setExpanded(expanded, uptime(), animates);
  if (expanded)
    setTexts(kOrbCloseLabel, kOrbCloseToolTip);
  else
    setTexts(kOrbOpenLabel, kOrbOpenToolTip);
  // Asked of the disclosure rather than taken from animates: repeating the current state leaves a
  // running fade going, which needs a new timer, while a settled one needs none.
  const bool running = disclosure_.isAnimating(uptime());
  redraw(!running);
  if (!running)
    return;
  disclosureTimer_ = services_.scheduler.scheduleTimer(Duration(kFrameInterval), true,
                                                       TimerMode::common, [this] { tick(); });
}

// The timer belongs to the button, so no tick outlives it.
void Orb::tick() {
  const bool running = disclosure_.isAnimating(uptime());
  // The tick that finds the fade over still redraws, so the end picture is painted before the
  // timer is dropped.
  redraw(!running);
  if (!running)
    disclosureTimer_.reset();
}

void Orb::setTexts(const std::string& label, const std::string& toolTip) {
  label_ = label;
  toolTip_ = toolTip;
  if (!window_)
    return;
  window_->setAccessibilityLabel(label);
  window_->setToolTip(toolTip);
}

void Orb::redraw(bool shapeChanged) {
  if (window_)
    window_->setNeedsDisplay(shapeChanged);
}

OrbDrawing Orb::drawing() const {
  OrbLookState look;
  look.theme = theme_;
  look.pressed = interaction_.isPressed || accessibilityPressed_;
  look.reduceMotion = reduceMotion_;
  look.progress = disclosure_.progress(uptime());
  look.pending = pending_;
  if (image_)
    look.image = image_->size();
  if (pressedImage_)
    look.pressedImage = pressedImage_->size();
  if (openImage_)
    look.openImage = openImage_->size();
  return orbDrawing(look);
}

void Orb::draw(LauncherCanvas& canvas) {
  for (const OrbDrawStep& step : drawing()) {
    switch (step.kind) {
    case OrbDrawStep::Kind::image: {
      const LauncherImage* picture = step.slot == OrbDrawStep::Slot::openImage ? openImage_.get()
                                     : step.slot == OrbDrawStep::Slot::pressedImage
                                         ? pressedImage_.get()
                                         : image_.get();
      if (picture)
        canvas.drawImage(*picture, step.rect, step.alpha);
      break;
    }
    case OrbDrawStep::Kind::roundedRect:
      canvas.fillRoundedRect(step.rect, step.radius, step.color);
      break;
    case OrbDrawStep::Kind::text:
      canvas.drawCenteredText(step.text, step.size, step.color, step.rect);
      break;
    case OrbDrawStep::Kind::oval:
      canvas.fillOval(step.rect, step.color);
      break;
    case OrbDrawStep::Kind::ovalStroke:
      canvas.strokeOval(step.rect, step.color, step.lineWidth);
      break;
    }
  }
}

void Orb::mouseDown(Point pointer) {
  start_ = pointer;
  origin_ = window_ ? window_->frame().origin() : Point{};
  // Cleared here as well as in mouseUp, so a system move that never got its mouseUp cannot make
  // this press ignore its drag.
  systemMove_ = false;
  interaction_.begin();
  redraw();
}

void Orb::mouseDragged(Point pointer) {
  if (systemMove_)
    return;
  interaction_.move(std::hypot(pointer.x - start_.x, pointer.y - start_.y));
  redraw();
  if (!interaction_.isDragging || !window_)
    return;
  if (window_->followsPointer()) {
    // Measured from the press, not from the last event, so errors do not add up. Pressed at (1380,
    // 450) with the window at (1352, 416), a pointer at (1300, 500) puts the window at (1272,
    // 466).
    window_->setFrameOrigin({pointer.x + origin_.x - start_.x, pointer.y + origin_.y - start_.y});
    return;
  }
  // The window system moves the window from here on and keeps the place to itself.
  systemMove_ = true;
  interaction_.end();
  window_->beginSystemMove();
}

void Orb::mouseUp(Point) {
  const bool clicked = interaction_.end();
  redraw();
  // After a system move the place is neither clamped nor stored.
  if (systemMove_) {
    systemMove_ = false;
    return;
  }
  if (clicked) {
    if (activate)
      activate();
    return;
  }
  if (!window_)
    return;
  auto visible = window_->screenVisibleFrame();
  if (!visible)
    visible = services_.screens.mainVisibleFrame();
  if (!visible)
    return;
  window_->setFrameOrigin(clampedOrbOrigin(window_->frame().origin(), *visible));
  // Read again after the move, so what is stored is the place the window reports, not the one
  // asked for.
  const Rect frame = window_->frame();
  services_.defaults.setNumber("orbX", frame.minX());
  services_.defaults.setNumber("orbY", frame.minY());
}

void Orb::rightMouseDown() {
  if (contextMenu)
    contextMenu();
}

bool Orb::accessibilityPerformPress() {
  accessibilityPressed_ = true;
  redraw();
  if (activate)
    activate();
  // A second press within 0.12 s replaces the timer of the first, so the pressed look lasts until
  // the later one fires.
  accessibilityReset_ = services_.scheduler.scheduleTimer(Duration(kAccessibilityPressSeconds),
                                                          false, TimerMode::common, [this] {
                                                            accessibilityPressed_ = false;
                                                            redraw();
                                                          });
  return true;
}

} // namespace zindle
