// What the companion tools ask of the launcher, answered by the application.
#pragma once

#include "companions/companions_controller.h"

namespace zindle {

class AppDelegate;

class CompanionsHost final : public CompanionsController::Host {
public:
  explicit CompanionsHost(AppDelegate& app) : app_(app) {}

  void setLauncherPending() override;

private:
  AppDelegate& app_;
};

} // namespace zindle
