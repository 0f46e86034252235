/*
 * Builds both menus as plain data from one set of callbacks, then hands them to the platform.
 * makeMenu wraps the controller's methods in a MenuActions, passes that to the two model
 * functions, keeps the results in shell_ and installs them. The model functions reach the
 * application only through those callbacks. The paste item leads back to pasteIntoApp, which picks
 * either the focused widget or the page as the target.
 */
#include "app/menus.h"

#include "app/app_delegate.h"
#include "app/legacy_import_action.h"
#include "bridge/panel_controller.h"
#include "companions/companions_controller.h"
#include "launcher/launcher_controller.h"
#include "update/update_service.h"

namespace zindle {
namespace {

MenuItem actionItem(std::string title, std::string action, std::function<void()> run,
                    std::string key = {}) {
  MenuItem item;
  item.title = std::move(title);
  item.action = std::move(action);
  item.key = std::move(key);
  item.run = std::move(run);
  return item;
}

MenuItem quitItem(const MenuActions& actions) {
  return actionItem(kQuitTitle, "terminate", actions.terminate, "q");
}

} // namespace

Menu mainMenuModel(const MenuActions& actions) {
  Menu menu;
  MenuItem application;
  // Calling an empty std::function throws std::bad_function_call, so without this callback the
  // menu is built with no update items.
  if (actions.addUpdateItems)
    actions.addUpdateItems(application.submenu);
  application.submenu.push_back(quitItem(actions));
  menu.items.push_back(std::move(application));

  // These go to the focused widget, the way its own keys would.
  struct Row {
    const char* title;
    const char* action;
    const char* key;
  };
  static constexpr Row kEditRows[] = {
      {"실행 취소", "undo", "z"}, {"잘라내기", "cut", "x"},        {"복사", "copy", "c"},
      {"붙여넣기", "paste", "v"}, {"전체 선택", "selectAll", "a"},
  };
  MenuItem edit;
  edit.title = kEditTitle;
  // The nullptr becomes an empty run, so these items carry just an action name and a key.
  for (const Row& row : kEditRows)
    edit.submenu.push_back(actionItem(row.title, row.action, nullptr, row.key));
  // The paste row is found by its key, not its position, so kEditRows can be reordered freely. Of
  // the five rows only the third changes: "paste" becomes "pasteIntoApp" and gains a callback.
  for (MenuItem& item : edit.submenu) {
    if (item.key != "v")
      continue;
    item.action = "pasteIntoApp";
    item.run = actions.pasteIntoApp;
    break;
  }
  menu.items.push_back(std::move(edit));
  return menu;
}

Menu statusMenuModel(const MenuActions& actions) {
  Menu menu;
  if (actions.addUpdateItems)
    actions.addUpdateItems(menu.items);
  menu.items.push_back(actionItem(kOpenTitle, "showInfo", actions.showInfo));
  menu.items.push_back(actionItem(kResetOrbTitle, "resetOrb", actions.resetOrb));
  menu.items.push_back(actionItem(kImportLegacyTitle, "importLegacy", actions.importLegacy));
  menu.items.push_back(MenuItem::makeSeparator());
  menu.items.push_back(quitItem(actions));
  return menu;
}

namespace {

// Tests an item, then its submenu, then the next sibling: a search for "복사" in the main menu goes
// through the application item's submenu before it enters "편집". The pointer refers into the
// vectors, so it dangles once the menu is changed or destroyed.
const MenuItem* findIn(const std::vector<MenuItem>& items, std::string_view title) {
  for (const MenuItem& item : items) {
    if (!item.separator && item.title == title)
      return &item;
    if (const MenuItem* found = findIn(item.submenu, title))
      return found;
  }
  return nullptr;
}

} // namespace

const MenuItem* findMenuItem(const Menu& menu, std::string_view title) {
  return findIn(menu.items, title);
}

void AppDelegate::makeMenu() {
  // Every action holds the controller weakly: a menu may outlive it by a turn.
  const auto weakly = [weak = weakSelf()](void (*action)(AppDelegate&)) {
    return [weak, action] {
      // The lock keeps the controller alive until the action returns; if it is already gone, the
      // item does nothing.
      if (const auto self = weak.lock())
        action(*self);
    };
  };
  // addUpdateItems may capture a plain `this` because both model functions call it at once and
  // store no copy. terminate holds the application object, so it does not depend on the controller
  // being alive.
  MenuActions actions{
      .terminate = [&application = platform_.application] { application.terminate(); },
      .pasteIntoApp = weakly([](AppDelegate& app) { app.pasteIntoApp(); }),
      .showInfo = weakly([](AppDelegate& app) { app.panel().showInfo(); }),
      .resetOrb = weakly([](AppDelegate& app) { app.launcher().resetOrb(); }),
      .importLegacy = weakly([](AppDelegate& app) { app.legacyImport().importLegacy(); }),
      .addUpdateItems =
          [this](std::vector<MenuItem>& items) { updates_->appUpdater().addItems(items); },
  };
  shell_.mainMenu = mainMenuModel(actions);
  platform_.menus.setMainMenu(shell_.mainMenu);
  shell_.statusMenu = statusMenuModel(actions);
  shell_.status = platform_.menus.makeStatusItem(
      kAlertTitle, platform_.bundle.resourcesDirectory() / "icons" / "zindle-status.svg",
      shell_.statusMenu);
}

void AppDelegate::pasteIntoApp() {
  // The updater may be null, so it is tested before it is asked.
  if (shell_.updateTerminationChecking || shell_.terminationPending ||
      (updates_->state().updater && updates_->state().updater->committingInstallation()))
    return;
  // A card window keeps its own paste; the page gets what the history could take.
  if (!panel_->window() || !panel_->window()->isKeyWindow())
    return platform_.menus.pasteInFocusedWidget();
  companions_->capturableClipboardText(
      [weak = weakSelf()](CompanionsController::ClipboardTextResult result) {
        // The text arrives through a callback, so the controller may be gone or a quit decided
        // since the checks above.
        const auto self = weak.lock();
        if (!self || self->shell_.terminationPending)
          return;
        // Failure is tested first because std::get throws when the variant holds another
        // alternative.
        if (const auto* failure = std::get_if<Failure>(&result))
          return self->panel().jsEvent("quovin-notice", failure->description());
        self->panel().jsEvent("quovin-paste", std::get<std::string>(result));
      });
}

} // namespace zindle
