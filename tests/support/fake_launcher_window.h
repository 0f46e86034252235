// The launcher window and the screens without a window system. FakeScreens is a
// list of work areas, the first the main one. A FakeLauncherWindow keeps what it is
// told, is on the screen it overlaps most, and lets a test press, drag and release
// the pointer as the user would. FakeLauncherWindows makes them and "loads" images
// that are not listed as missing, recording every load.
#pragma once

#include "platform/launcher_window.h"
#include "platform/screens.h"

#include <set>
#include <string>
#include <vector>

namespace zindle::test {

class FakeScreens : public Screens {
public:
  ~FakeScreens() override;
  std::vector<Rect> visibleFrames() const override { return frames; }
  std::optional<Rect> mainVisibleFrame() const override {
    return frames.empty() ? std::nullopt : std::optional<Rect>(frames.front());
  }

  std::vector<Rect> frames = {{0, 0, 1440, 875}};
};

class FakeLauncherImage : public LauncherImage {
public:
  FakeLauncherImage(std::string name, Size size) : name(std::move(name)), size_(size) {}
  ~FakeLauncherImage() override;
  Size size() const override { return size_; }

  std::string name; // the resource name it was loaded by
private:
  Size size_;
};

class FakeLauncherWindow : public LauncherWindow {
public:
  FakeLauncherWindow(LauncherWindowDelegate& delegate, Size size, const FakeScreens& screens);

  Rect frame() const override { return frameRect; }
  void setFrameOrigin(Point origin) override;
  std::optional<Rect> screenVisibleFrame() const override;
  bool followsPointer() const override { return pointerFollowed; }
  void beginSystemMove() override { ++systemMoves; }
  void orderFrontRegardless() override { visible = true; }
  void setNeedsDisplay(bool shapeChanged) override {
    ++redraws;
    if (shapeChanged)
      ++shapeChanges;
  }
  void setAccessibilityLabel(const std::string& text) override { label = text; }
  void setToolTip(const std::string& text) override { toolTip = text; }

  // What the user does, with the pointer in desktop coordinates.
  void press(Point at) { delegate_.mouseDown(at); }
  void dragTo(Point at) { delegate_.mouseDragged(at); }
  void release(Point at) { delegate_.mouseUp(at); }
  // A press, a drag through `to` and a release there.
  void drag(Point from, Point to);
  void click();
  void rightClick() { delegate_.rightMouseDown(); }
  bool accessibilityPress() { return delegate_.accessibilityPerformPress(); }

  Rect frameRect;
  bool visible = false;
  bool pointerFollowed = true;
  int systemMoves = 0;
  int redraws = 0;
  int shapeChanges = 0;
  std::string label;
  std::string toolTip;

private:
  LauncherWindowDelegate& delegate_;
  const FakeScreens& screens_;
};

class FakeLauncherWindows : public LauncherWindows {
public:
  explicit FakeLauncherWindows(const FakeScreens& screens) : screens_(screens) {}

  std::unique_ptr<LauncherWindow> makeWindow(LauncherWindowDelegate& delegate, Size size) override;
  std::shared_ptr<LauncherImage> loadImage(const std::filesystem::path& path) override;
  bool reduceMotion() const override { return desktopReducesMotion; }

  std::vector<FakeLauncherWindow*> made;
  // Loaded images are named by their path below this folder, without ".png".
  std::filesystem::path resources;
  // Names that find no image.
  std::set<std::string> missing;
  Size imageSize = {68, 68};
  std::vector<std::string> loads;
  bool desktopReducesMotion = false;

private:
  const FakeScreens& screens_;
};

} // namespace zindle::test
