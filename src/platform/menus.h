// Menus shows the application's menus as the desktop offers them. There is no menu
// bar: the main menu's key equivalents become accelerators (with Ctrl) on every
// window of the application, ahead of the focused widget; the status menu hangs on a
// status item in the desktop's tray where the desktop has one, and the launcher
// button shows it as its context menu. A menu is described by plain data; each owner
// (status item, context menu) builds its own copy from it and is given the data
// again whenever titles or enabled states change, since a tray cannot ask before it
// opens the menu.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zindle {

struct MenuItem {
  std::string title;
  // The action's name, as menus are described and tested by it ("terminate",
  // "undo", "showInfo", ...); empty for a separator or an item without action.
  std::string action;
  // The key equivalent, taken with the primary modifier (Ctrl); empty for none.
  std::string key;
  bool separator = false;
  bool enabled = true;
  // An item that shows a check mark, set or not.
  bool checkable = false;
  bool checked = false;
  // What choosing the item does. Without it the focused widget handles the action
  // (and its key) itself, as it does for undo, cut, copy and select-all.
  std::function<void()> run;
  std::vector<MenuItem> submenu;

  static MenuItem makeSeparator() {
    MenuItem item;
    item.separator = true;
    return item;
  }
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
};

// A status item in the desktop's tray, or the launcher's context menu: one menu each.
class MenuOwner {
public:
  virtual ~MenuOwner() = default;

  // Titles and enabled states as they are now; the items stay the same.
  virtual void update(const Menu& menu) = 0;
};

class ContextMenu : public MenuOwner {
public:
  // Opens the menu at the pointer, for the click being handled.
  virtual void popUp() = 0;
};

class Menus {
public:
  virtual ~Menus() = default;

  // Binds the key equivalents of `menu`'s items that have an action to every window
  // of the application, now and later.
  virtual void setMainMenu(const Menu& menu) = 0;
  // A status item titled `title` showing the picture `icon` (an SVG file), with
  // `menu`. Where no tray exists it stays unseen; that is no failure.
  virtual std::unique_ptr<MenuOwner>
  makeStatusItem(const std::string& title, const std::filesystem::path& icon, const Menu& menu) = 0;
  virtual std::unique_ptr<ContextMenu> makeContextMenu(const Menu& menu) = 0;
  // The standard paste, sent to the focused widget of the focused window.
  virtual void pasteInFocusedWidget() = 0;
};

} // namespace zindle
