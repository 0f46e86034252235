// The calls of the key's controller that go up to the application: whether the
// quit is decided, and the error alert.
#pragma once

#include "protection/protection_controller.h"

namespace zindle {

class AppDelegate;

class ProtectionHost final : public ProtectionController::Host {
public:
  explicit ProtectionHost(AppDelegate& app) : app_(app) {}

  bool terminationPending() const override;
  void errorAlert(const std::string& text) override;

private:
  AppDelegate& app_;
};

} // namespace zindle
