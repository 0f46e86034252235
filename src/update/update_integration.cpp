// The application's side of self-update: the updater it owns and the menus' update
// items, which a tray cannot ask for before it opens a menu, so every change of
// their state is pushed to each menu that shows them.
#include "update/update_service.h"

namespace zindle {
namespace {

void validate(const ZindleUpdater& updater, std::vector<MenuItem>& items) {
  for (MenuItem& item : items) {
    updater.validateMenuItem(item);
    validate(updater, item.submenu);
  }
}

} // namespace

UpdateService::UpdateService(ZindleUpdater::Services services,
                             UpdateControllerFactory makeController, Host& host)
    : services_(std::move(services)), makeController_(std::move(makeController)), host_(host) {}

UpdateService::~UpdateService() = default;

ZindleUpdater& UpdateService::appUpdater() {
  if (!state_.updater)
    state_.updater = std::make_unique<ZindleUpdater>(
        services_, host_,
        UpdateSettings::of(services_.bundle.updateHost(), services_.bundle.updatePublicKey()),
        makeController_);
  return *state_.updater;
}

void UpdateService::refreshUpdateItems() {
  if (!state_.updater)
    return;
  validate(*state_.updater, host_.mainMenu().items);
  validate(*state_.updater, host_.statusMenu().items);
  host_.statusMenuChanged();
}

std::optional<std::filesystem::path> UpdateService::relaunchProgram() const {
  if (!state_.updater || !state_.updater->controller())
    return std::nullopt;
  return state_.updater->controller()->relaunchProgram();
}

} // namespace zindle
