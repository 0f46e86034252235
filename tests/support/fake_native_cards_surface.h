// The native card list's surface as a recording fake: it keeps what it was told
// (frame, hidden, how often it drew, the focus asked of it) and the menus it was
// asked to show, so a test can choose an item or dismiss one.
#pragma once

#include "cardlist/native_cards_surface.h"
#include "cardlist/native_cards_view.h"

#include <vector>

namespace zindle::test {

class FakeNativeCardsSurface : public NativeCardsSurface {
public:
  explicit FakeNativeCardsSurface(NativeCardsView& view) : view(view) {}
  ~FakeNativeCardsSurface() override;

  void setFrame(const Rect& rect) override { frame = rect; }
  void setHidden(bool value) override { hidden = value; }
  bool isHidden() const override { return hidden; }
  Size size() const override { return frame.size(); }
  void render() override {
    ++renders;
    view.layout(frame.width, frame.height, frame.width, std::max(frame.height - 48, 0.0));
  }
  void popUpMenu(const Menu& menu, Point point, std::function<void()> dismissed) override {
    menus.push_back({menu, point, std::move(dismissed)});
  }
  bool takeFocus(bool forward) override {
    focusRequests.push_back(forward);
    return !hidden;
  }
  void releaseFocus() override { ++focusReleases; }

  // Chooses item `index` of the last menu, then dismisses it.
  void chooseMenuItem(std::size_t index) {
    OpenMenu open = std::move(menus.back());
    menus.pop_back();
    if (open.menu.items.at(index).run)
      open.menu.items[index].run();
    if (open.dismissed)
      open.dismissed();
  }

  struct OpenMenu {
    Menu menu;
    Point point;
    std::function<void()> dismissed;
  };
  NativeCardsView& view;
  Rect frame;
  bool hidden = false;
  int renders = 0;
  std::vector<OpenMenu> menus;
  std::vector<bool> focusRequests; // forward or not, in order
  int focusReleases = 0;
};

class FakeNativeCardsSurfaces : public NativeCardsSurfaces {
public:
  ~FakeNativeCardsSurfaces() override;
  std::unique_ptr<NativeCardsSurface> make(PanelWindow&, NativeCardsView& view) override {
    auto surface = std::make_unique<FakeNativeCardsSurface>(view);
    made.push_back(surface.get());
    return surface;
  }
  FakeNativeCardsSurface* last() const { return made.empty() ? nullptr : made.back(); }
  std::vector<FakeNativeCardsSurface*> made;
};

} // namespace zindle::test
