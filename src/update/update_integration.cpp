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
                             UpdateControllerFactory makeController, Menu& mainMenu,
                             Menu& statusMenu, Host& host)
    : services_(std::move(services)), makeController_(std::move(makeController)),
      mainMenu_(mainMenu), statusMenu_(statusMenu), host_(host) {}

UpdateService::~UpdateService() = default;

ZindleUpdater& UpdateService::appUpdater() {
  if (!state_.updater)
    state_.updater = std::make_unique<ZindleUpdater>(
        services_, host_,
        UpdateSettings::of(services_.platform.bundle.updateHost(),
                           services_.platform.bundle.updatePublicKey()),
        makeController_, [this] { refreshUpdateItems(); });
  return *state_.updater;
}

void UpdateService::refreshUpdateItems() {
  if (!state_.updater)
    return;
  validate(*state_.updater, mainMenu_.items);
  validate(*state_.updater, statusMenu_.items);
  host_.statusMenuChanged();
}

std::optional<std::filesystem::path> UpdateService::relaunchProgram() const {
  if (!state_.updater || !state_.updater->controller())
    return std::nullopt;
  return state_.updater->controller()->relaunchProgram();
}

} // namespace zindle
