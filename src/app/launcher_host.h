// The launcher's way to the rest of the application.
#pragma once

#include "launcher/launcher_controller.h"

namespace zindle {

class AppDelegate;

class LauncherHost final : public LauncherController::Host {
public:
  explicit LauncherHost(AppDelegate& app) : app_(app) {}

  const Json& state() const override;
  PanelWindow* panel() const override;
  void showPanel() override;
  void hidePanel() override;
  const Menu& statusMenu() const override;

private:
  AppDelegate& app_;
};

} // namespace zindle
