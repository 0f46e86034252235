// The controller's side of self-update: the updater it owns and the menus' update
// items, which a tray cannot ask for before it opens a menu, so every change of
// their state is pushed to each menu that shows them.
#include "app/app_delegate.h"

namespace zindle {
namespace {

void validate(const ZindleUpdater& updater, std::vector<MenuItem>& items) {
  for (MenuItem& item : items) {
    updater.validateMenuItem(item);
    validate(updater, item.submenu);
  }
}

} // namespace

ZindleUpdater& AppDelegate::appUpdater() {
  if (!updates_.updater)
    updates_.updater = std::make_unique<ZindleUpdater>(
        *this,
        UpdateSettings::of(platform_.bundle.updateHost(), platform_.bundle.updatePublicKey()),
        platform_.makeUpdateController);
  return *updates_.updater;
}

void AppDelegate::refreshUpdateItems() {
  if (!updates_.updater)
    return;
  validate(*updates_.updater, shell_.mainMenu.items);
  validate(*updates_.updater, shell_.statusMenu.items);
  if (shell_.status)
    shell_.status->update(shell_.statusMenu);
  if (shell_.orbMenu)
    shell_.orbMenu->update(shell_.statusMenu);
}

std::optional<std::filesystem::path> AppDelegate::relaunchProgram() const {
  if (!updates_.updater || !updates_.updater->controller())
    return std::nullopt;
  return updates_.updater->controller()->relaunchProgram();
}

} // namespace zindle
