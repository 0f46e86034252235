// Menus that keep what they were given: the main menu, the status items and context
// menus made (with every update), and how often a context menu went up or the
// standard paste was sent.
#pragma once

#include "platform/menus.h"

#include <memory>
#include <vector>

namespace zindle::test {

class FakeMenuOwner : public ContextMenu {
public:
  explicit FakeMenuOwner(Menu menu) : menu(std::move(menu)) {}
  ~FakeMenuOwner() override;
  void update(const Menu& changed) override {
    menu = changed;
    ++updates;
  }
  void popUp() override { ++popUps; }

  Menu menu;
  std::string title; // a status item's
  std::filesystem::path icon;
  int updates = 0;
  int popUps = 0;
};

class FakeMenus : public Menus {
public:
  ~FakeMenus() override;
  void setMainMenu(const Menu& menu) override {
    mainMenu = menu;
    ++mainMenus;
  }
  std::unique_ptr<MenuOwner> makeStatusItem(const std::string& title,
                                            const std::filesystem::path& icon,
                                            const Menu& menu) override {
    auto item = std::make_unique<FakeMenuOwner>(menu);
    item->title = title;
    item->icon = icon;
    statusItems.push_back(item.get());
    return item;
  }
  std::unique_ptr<ContextMenu> makeContextMenu(const Menu& menu) override {
    auto item = std::make_unique<FakeMenuOwner>(menu);
    contextMenus.push_back(item.get());
    return item;
  }
  void pasteInFocusedWidget() override { ++pastes; }

  Menu mainMenu;
  int mainMenus = 0;
  // Each lives as long as whoever received it keeps it.
  std::vector<FakeMenuOwner*> statusItems;
  std::vector<FakeMenuOwner*> contextMenus;
  int pastes = 0;
};

} // namespace zindle::test
