/*
 * Each call fetches its controller from the application when it is made, so this object keeps only
 * the reference.
 */
#include "app/cards_host.h"

#include "app/app_delegate.h"
#include "companions/companions_controller.h"
#include "windows/card_windows_controller.h"

namespace zindle {

bool CardsHost::cardEditorOpen() const {
  return app_.cardWindows().cardEditorOpen();
}

void CardsHost::ignoreOwnClipboardChange(long changeCount) {
  app_.companionsController().ignoreOwnClipboardChange(changeCount);
}

} // namespace zindle
