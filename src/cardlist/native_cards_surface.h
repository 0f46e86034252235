// NativeCardsSurface is the native card list on screen: the widget that draws a
// NativeCardsView in the panel, over the web view and under the privacy shield, and
// hands what the user does back to that view. It draws only on render() and makes
// widgets only for rows near the visible area. The keyboard focus comes in from the
// page at the list's place in the page's order and goes back there past either end. The desktop's
// is a GTK layer of the panel (cardlist/native_cards_view_gtk.h); tests use a fake.
// NativeCardsSurfaces makes them.
#pragma once

#include "base/geometry.h"
#include "platform/menus.h"

#include <functional>
#include <memory>

namespace zindle {

class NativeCardsView;
class PanelWindow;

class NativeCardsSurface {
public:
  virtual ~NativeCardsSurface() = default;

  // The frame in the panel's content, in bottom-left coordinates.
  virtual void setFrame(const Rect& frame) = 0;
  virtual void setHidden(bool hidden) = 0;
  virtual bool isHidden() const = 0;
  virtual Size size() const = 0;
  // Lays the view out and draws it as it is now.
  virtual void render() = 0;
  // A menu at `point` of the list (top-left coordinates), nothing preselected; the
  // chosen item's run is called, and `dismissed` once the menu is gone, either way.
  virtual void popUpMenu(const Menu& menu, Point point, std::function<void()> dismissed) = 0;
  // The keyboard focus, passed with the page: takeFocus puts it on the list's first
  // control (forward) or its last; false when the list is hidden or has none.
  // releaseFocus hands it to the panel's web view, if the list still has it or
  // nothing in the panel has.
  virtual bool takeFocus(bool forward) = 0;
  virtual void releaseFocus() = 0;
};

class NativeCardsSurfaces {
public:
  virtual ~NativeCardsSurfaces() = default;

  // The list's widget in `panel`, hidden, drawing `view`; both outlive it.
  virtual std::unique_ptr<NativeCardsSurface> make(PanelWindow& panel, NativeCardsView& view) = 0;
};

} // namespace zindle
