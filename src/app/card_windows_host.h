// The calls of the card windows that go up to the application: the error alert,
// and whether the native list has an editor open.
#pragma once

#include "windows/card_windows_controller.h"

namespace zindle {

class AppDelegate;

class CardWindowsHost final : public CardWindowsController::Host {
public:
  explicit CardWindowsHost(AppDelegate& app) : app_(app) {}

  void errorAlert(const std::string& text) override;
  bool nativeEditorsOpen() const override;

private:
  AppDelegate& app_;
};

} // namespace zindle
