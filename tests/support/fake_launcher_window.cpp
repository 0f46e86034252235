/*
 * Works out window placement from plain rectangles and passes simulated pointer input straight to
 * the delegate. Windows refer to the shared screen list instead of copying it, so a test can
 * change the screens under an existing window; delegate and screens must outlive it.
 */
#include "support/fake_launcher_window.h"

#include <algorithm>

namespace zindle::test {
namespace {

double overlap(const Rect& a, const Rect& b) {
  const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
  const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
  // Both sides must be positive, since two negative ones would multiply to a positive area. A 68
  // by 68 window at x 1400 on a 1440 wide screen overlaps by 40 by 68, which is 2720.
  return w > 0 && h > 0 ? w * h : 0;
}

} // namespace

FakeScreens::~FakeScreens() = default;
FakeLauncherImage::~FakeLauncherImage() = default;

FakeLauncherWindow::FakeLauncherWindow(LauncherWindowDelegate& delegate, Size size,
                                       const FakeScreens& screens)
    : frameRect{0, 0, size.width, size.height}, delegate_(delegate), screens_(screens) {}

void FakeLauncherWindow::setFrameOrigin(Point origin) {
  frameRect.x = origin.x;
  frameRect.y = origin.y;
}

std::optional<Rect> FakeLauncherWindow::screenVisibleFrame() const {
  std::optional<Rect> best;
  double most = 0;
  for (const Rect& frame : screens_.frames) {
    const double area = overlap(frame, frameRect);
    // On a tie the earlier screen wins, and a window that overlaps none yields nothing.
    if (area > most) {
      most = area;
      best = frame;
    }
  }
  return best;
}

void FakeLauncherWindow::drag(Point from, Point to) {
  press(from);
  dragTo(to);
  release(to);
}

void FakeLauncherWindow::click() {
  const Point centre = {frameRect.x + frameRect.width / 2, frameRect.y + frameRect.height / 2};
  press(centre);
  release(centre);
}

std::unique_ptr<LauncherWindow> FakeLauncherWindows::makeWindow(LauncherWindowDelegate& delegate,
                                                                Size size) {
  auto window = std::make_unique<FakeLauncherWindow>(delegate, size, screens_);
  // Not removed when the window is destroyed, so use an entry only while its owner holds the
  // window.
  made.push_back(window.get());
  return window;
}

std::shared_ptr<LauncherImage> FakeLauncherWindows::loadImage(const std::filesystem::path& path) {
  // A file at icons/idle.png below the resources folder is named icons/idle.
  std::string name = path.lexically_relative(resources).generic_string();
  if (name.ends_with(".png"))
    name.resize(name.size() - 4);
  // Recorded before the missing check, so failed loads are listed too.
  loads.push_back(name);
  if (missing.contains(name))
    return nullptr;
  return std::make_shared<FakeLauncherImage>(name, imageSize);
}

} // namespace zindle::test
