// CardsHost answers what the card commands ask of the card windows and the clipboard
// history, which the cards may not reach themselves.
#pragma once

#include "cards/cards_controller.h"

namespace zindle {

class AppDelegate;

class CardsHost final : public CardsController::Host {
public:
  explicit CardsHost(AppDelegate& app) : app_(app) {}

  bool cardEditorOpen() const override;
  void ignoreOwnClipboardChange(long changeCount) override;

private:
  AppDelegate& app_;
};

} // namespace zindle
