// NativeCardsHost answers the native card list's calls that go up to the
// application: whether it is quitting, and what follows saved preferences.
#pragma once

#include "cardlist/native_cards_controller.h"

namespace zindle {

class AppDelegate;

class NativeCardsHost final : public NativeCardsController::Host {
public:
  explicit NativeCardsHost(AppDelegate& app) : app_(app) {}

  bool quitting() const override;
  void preferencesSaved() override;

private:
  AppDelegate& app_;
};

} // namespace zindle
