/*
 * Both calls go straight through to the application, which picks the controller; no answer is kept
 * here between calls.
 */
#include "app/card_windows_host.h"

#include "app/app_delegate.h"
#include "cardlist/native_cards_controller.h"

namespace zindle {

void CardWindowsHost::errorAlert(const std::string& text) {
  app_.errorAlert(text);
}

bool CardWindowsHost::nativeEditorsOpen() const {
  return app_.nativeCardsController().editorsOpen();
}

} // namespace zindle
