#include "app/publication_listeners.h"

#include "app/app_delegate.h"

namespace zindle {

void addPublicationListeners(AppDelegate& app, PublicationListeners& listeners) {
  // The order matters: what the change made stale is withdrawn first, then what
  // shows the store is brought up to date; the page hears after all of them. On a
  // replaced store the native list's filter, search and edit mode reset; read leases
  // of changed cards end; protected editors and card windows of changed cards close;
  // the launcher theme, the calendar reminders, the native list, its ordinary
  // editors and clipboard capture follow the new state.
  listeners.add([&app](const CardStore&, bool replacingStore) {
    if (!replacingStore)
      return;
    AppDelegate::NativeCardsState& list = app.nativeCards();
    list.groupID = "all";
    list.searchQuery.clear();
    if (list.view)
      list.view->setEditing(false);
  });
  listeners.add([&app](const CardStore& cards, bool) {
    app.revokeReadSessions(app.readSessions().invalidateChanged(
        [&cards](const std::string& id) { return cards.protectedCards().protectedRevision(id); }));
  });
  listeners.add([&app](const CardStore&, bool) { app.closeChangedProtectedEditors(); });
  listeners.add([&app](const CardStore& cards, bool) {
    app.windows().cardWindows.closeChangedCards(
        [&cards](const std::string& id) { return cards.card(id); });
  });
  listeners.add([&app](const CardStore&, bool) { app.updateOrbTheme(); });
  listeners.add([&app](const CardStore&, bool) { app.scheduleCalendar(); });
  listeners.add([&app](const CardStore&, bool) { app.refreshNativeCards(); });
  listeners.add([&app](const CardStore&, bool) { app.reconcileNativeOrdinaryEditors(); });
  listeners.add([&app](const CardStore&, bool) { app.configureClipboardCapture(); });
}

} // namespace zindle
