/*
 * Checks the main and status menus first as plain models built from a set of callbacks, then as
 * installed by a launched controller over fake platform parts. The model tests flatten a menu into
 * text lines and compare the whole list, so order, shortcuts and nesting count as well. The
 * launched tests find an item by its title, call its run callback and look at what the fakes
 * recorded. The last test keeps a menu after its controller is destroyed.
 */
#include "app/menus.h"

#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "launcher/launcher_controller.h"
#include "support/app_harness.h"

#include <gtest/gtest.h>

namespace zindle::menus_test {
namespace {

using test::AppHarness;

// Each item as "title|action|key|run" ("-" for a separator); submenus follow their
// item, indented.
std::vector<std::string> describe(const std::vector<MenuItem>& items, std::string indent = "") {
  // A child gets two more spaces than its parent, so an item titled A with a child B, neither
  // having an action, key or callback, gives "A|||" and then "  B|||". A separator gives "-"
  // alone, whatever its other fields hold.
  std::vector<std::string> out;
  for (const MenuItem& item : items) {
    out.push_back(indent + (item.separator ? "-"
                                           : item.title + "|" + item.action + "|" + item.key + "|" +
                                                 (item.run ? "run" : "")));
    for (std::string& line : describe(item.submenu, indent + "  "))
      out.push_back(std::move(line));
  }
  return out;
}

MenuActions idleActions() {
  const auto idle = [] {};
  // Filled by position, so the order here must follow the fields of MenuActions. The sixth
  // callback stays empty.
  return {idle, idle, idle, idle, idle, nullptr};
}

TEST(Menus, TheMainMenuQuitsAndEditsWithOnlyPasteReachingTheController) {
  int pastes = 0;
  MenuActions actions = idleActions();
  actions.pasteIntoApp = [&] { ++pastes; };
  const Menu menu = mainMenuModel(actions);
  EXPECT_EQ(describe(menu.items), (std::vector<std::string>{
                                      "|||",
                                      "  종료|terminate|q|run",
                                      "편집|||",
                                      "  실행 취소|undo|z|",
                                      "  잘라내기|cut|x|",
                                      "  복사|copy|c|",
                                      "  붙여넣기|pasteIntoApp|v|run",
                                      "  전체 선택|selectAll|a|",
                                  }));
  // The search starts from the whole menu and goes into submenus: this item sits under 편집.
  findMenuItem(menu, "붙여넣기")->run();
  EXPECT_EQ(pastes, 1);
}

TEST(Menus, TheStatusMenuOpensResetsImportsAndQuits) {
  const Menu menu = statusMenuModel(idleActions());
  EXPECT_EQ(describe(menu.items), (std::vector<std::string>{
                                      "Zindle 열기|showInfo||run",
                                      "플로팅 버튼 위치 초기화|resetOrb||run",
                                      "이전 저장소 가져오기…|importLegacy||run",
                                      "-",
                                      "종료|terminate|q|run",
                                  }));
}

TEST(Menus, TheLaunchInstallsBothMenusAndGivesTheLauncherTheStatusMenu) {
  AppHarness h;
  test::FakeMenus& menus = h.fakes.fakeMenus;
  EXPECT_EQ(menus.mainMenus, 1);
  EXPECT_EQ(describe(menus.mainMenu.items), describe(h.app->shell().mainMenu.items));
  ASSERT_EQ(menus.statusItems.size(), 1u);
  const test::FakeMenuOwner& status = *menus.statusItems[0];
  EXPECT_EQ(status.title, "Zindle");
  EXPECT_EQ(status.icon.filename(), "zindle-status.svg");
  // The fake only keeps the icon's path, so the real resource folder is checked for the file
  // itself.
  EXPECT_TRUE(std::filesystem::exists(test::appResources() / "icons" / "zindle-status.svg"));
  ASSERT_EQ(menus.contextMenus.size(), 1u);
  EXPECT_EQ(describe(menus.contextMenus[0]->menu.items), describe(status.menu.items));

  h.fakes.launcher()->rightClick();
  EXPECT_EQ(menus.contextMenus[0]->popUps, 1);
}

TEST(Menus, StatusItemsWorkWithThePanelHiddenAndTheApplicationInactive) {
  AppHarness h;
  h.fakes.application.active = false;
  h.app->panel().hideInfo();
  test::FakeLauncherWindow& launcher = *h.fakes.launcher();
  // Moved away from its default place, so that the reset below has something to undo.
  launcher.setFrameOrigin({20, 30});
  const Menu& menu = h.fakes.fakeMenus.statusItems[0]->menu;

  findMenuItem(menu, "Zindle 열기")->run();
  EXPECT_TRUE(h.fakes.panel()->visible);
  // Hiding the panel has already sent a script of its own, so only the last one tells about the
  // showing.
  EXPECT_EQ(h.web().evaluated.back(), "window.dispatchEvent(new Event('quovin-resume'))");

  findMenuItem(menu, "플로팅 버튼 위치 초기화")->run();
  EXPECT_EQ(launcher.frame().origin(), (Point{1352, 403.5}));

  findMenuItem(menu, "이전 저장소 가져오기…")->run();
  EXPECT_TRUE(h.fakes.fakeFileDialogs.isOpen());
  // Answering with no path ends the dialog without an import.
  h.fakes.fakeFileDialogs.answer(std::nullopt);

  findMenuItem(menu, "종료")->run();
  EXPECT_EQ(h.fakes.application.terminateRequests, 1);
}

TEST(Menus, PasteGoesToTheFocusedWidgetExceptWhileQuitting) {
  AppHarness h;
  h.fakes.panel()->key = false; // a card window has the focus
  const Menu& menu = h.app->shell().mainMenu;
  findMenuItem(menu, "붙여넣기")->run();
  EXPECT_EQ(h.fakes.fakeMenus.pastes, 1);

  h.app->applicationShouldTerminate(); // the page is being asked
  // The count stays at 1: the item can still be run while the question is open, but pastes
  // nothing.
  findMenuItem(menu, "붙여넣기")->run();
  EXPECT_EQ(h.fakes.fakeMenus.pastes, 1);
}

TEST(Menus, ActionsOutlivingTheControllerDoNothing) {
  // Declared outside the inner block so that the fakes outlive the delegate. The menu is copied
  // out for the same reason.
  test::FakePlatform fakes;
  Menu status;
  {
    auto app = std::make_unique<AppDelegate>(fakes.platform());
    app->applicationDidFinishLaunching();
    status = fakes.fakeMenus.statusItems[0]->menu;
  }
  // The callbacks run with their controller gone, so they have to notice that themselves rather
  // than reach into it.
  for (const char* title : {"Zindle 열기", "플로팅 버튼 위치 초기화", "이전 저장소 가져오기…"})
    findMenuItem(status, title)->run();
  EXPECT_FALSE(fakes.fakeFileDialogs.isOpen());
}

} // namespace
} // namespace zindle::menus_test
