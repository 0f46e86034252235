#include "app/publication_listeners.h"

#include "app/app_delegate.h"
#include "cardlist/native_cards_controller.h"
#include "companions/companions_controller.h"
#include "launcher/launcher_controller.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "windows/card_windows_controller.h"

namespace zindle {

void addPublicationListeners(AppDelegate& app, PublicationListeners& listeners) {
  // The order matters: what the change made stale is withdrawn first, then what
  // shows the store is brought up to date; the page hears after all of them. On a
  // replaced store the native list's filter, search and edit mode reset; read leases
  // of changed cards end; protected editors and card windows of changed cards close;
  // the launcher theme, the calendar reminders, the native list, its ordinary
  // editors and clipboard capture follow the new state.
  listeners.add([&app](const CardStore&, bool replacingStore) {
    if (replacingStore)
      app.nativeCardsController().storeReplaced();
  });
  listeners.add(
      [&app](const CardStore& cards, bool) { app.readAccess().revokeChangedLeases(cards); });
  listeners.add(
      [&app](const CardStore&, bool) { app.protection().closeChangedProtectedEditors(); });
  listeners.add(
      [&app](const CardStore& cards, bool) { app.cardWindows().closeChangedCards(cards); });
  listeners.add([&app](const CardStore&, bool) { app.launcher().updateOrbTheme(); });
  listeners.add([&app](const CardStore&, bool) { app.companionsController().scheduleCalendar(); });
  listeners.add(
      [&app](const CardStore&, bool) { app.nativeCardsController().refreshNativeCards(); });
  listeners.add([&app](const CardStore&, bool) {
    app.nativeCardsController().reconcileNativeOrdinaryEditors();
  });
  listeners.add(
      [&app](const CardStore&, bool) { app.companionsController().configureClipboardCapture(); });
}

} // namespace zindle
