// Self-update's way to the rest of the application.
#pragma once

#include "update/update_service.h"

namespace zindle {

class AppDelegate;

// The two termination getters read the shell flags that AppDelegate::applicationShouldTerminate
// sets, so the updater and the quit path judge by the same state.
class UpdateHost final : public UpdateService::Host {
public:
  explicit UpdateHost(AppDelegate& app) : app_(app) {}

  void checkUpdateSafety(bool reservingQuit, std::function<void(bool safe)> completion) override;
  bool nativeUpdateBusy() const override;
  bool updateTerminationChecking() const override;
  bool terminationPending() const override;
  void updateNotice(std::string_view text) override;
  void setPanelFloating(bool floating) override;
  void statusMenuChanged() override;

private:
  // Held by reference, so the AppDelegate must outlive this host.
  AppDelegate& app_;
};

} // namespace zindle
