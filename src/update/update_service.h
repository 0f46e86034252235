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

  // The updater's questions, and the menus its items are in.
  class Host : public ZindleUpdater::Host {
  public:
    virtual Menu& mainMenu() = 0;
    virtual Menu& statusMenu() = 0;
    // The status menu changed: the status item and the launcher's menu show it anew.
    virtual void statusMenuChanged() = 0;
  };

  // `makeController`, when set, makes the update controller in place of the engine.
  UpdateService(ZindleUpdater::Services services, UpdateControllerFactory makeController,
                Host& host);
  ~UpdateService();
  UpdateService(const UpdateService&) = delete;
  UpdateService& operator=(const UpdateService&) = delete;

  const UpdateState& state() const { return state_; }

  ZindleUpdater& appUpdater();
  void refreshUpdateItems();
  // The program to start after the application has quit (the installed update).
  std::optional<std::filesystem::path> relaunchProgram() const;

private:
  ZindleUpdater::Services services_;
  UpdateControllerFactory makeController_;
  Host& host_;
  UpdateState state_;
};

} // namespace zindle
