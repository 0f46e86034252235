// UpdateService owns the one updater, made on first use from the build's update
// settings, and keeps the menus' update items up to date in every menu that shows
// them: a tray cannot ask for them before it opens a menu, so each change of their
// state is pushed.
#pragma once

#include "platform/bundle.h"
#include "platform/menus.h"
#include "platform/update_controller.h"
#include "update/zindle_updater.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace zindle {

class UpdateService {
public:
  struct UpdateState {
    std::unique_ptr<ZindleUpdater> updater;
  };

  // The updater's questions, and the word that the status menu changed.
  class Host : public ZindleUpdater::Host {
  public:
    // The status item and the launcher's menu show the status menu anew.
    virtual void statusMenuChanged() = 0;
  };

  // `makeController`, when set, makes the update controller in place of the engine.
  // The update items are in `mainMenu` and `statusMenu`, which outlive the service.
  UpdateService(ZindleUpdater::Services services, UpdateControllerFactory makeController,
                Menu& mainMenu, Menu& statusMenu, Host& host);
  ~UpdateService();
  UpdateService(const UpdateService&) = delete;
  UpdateService& operator=(const UpdateService&) = delete;

  const UpdateState& state() const { return state_; }

  ZindleUpdater& appUpdater();
  // The program to start after the application has quit (the installed update).
  std::optional<std::filesystem::path> relaunchProgram() const;

private:
  // Each menu's update items as the updater's state says; the status menu's
  // showers are told.
  void refreshUpdateItems();

  ZindleUpdater::Services services_;
  UpdateControllerFactory makeController_;
  Menu& mainMenu_;
  Menu& statusMenu_;
  Host& host_;
  UpdateState state_;
};

} // namespace zindle
