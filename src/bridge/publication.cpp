#include "app/app_delegate.h"

#include "base/failure.h"
#include "bridge/page_scripts.h"

namespace zindle {

void AppDelegate::publishState(bool replacingStore) {
  if (!store_.cards)
    return;
  // The order matters: what the change made stale is withdrawn first, then what
  // shows the store is brought up to date, and the page hears last. In full: on a
  // replaced store the native list's filter, search and edit mode reset; read leases
  // of changed cards end; protected editors and card windows of changed cards close;
  // the launcher theme, the calendar reminders, the native list, its ordinary
  // editors and clipboard capture follow the new state; then the bootstrap, the
  // state event and the cleanup notice.
  if (replacingStore) {
    nativeCards_.groupID = "all";
    nativeCards_.searchQuery.clear();
    if (nativeCards_.view)
      nativeCards_.view->setEditing(false);
  }
  const CardStore& cards = *store_.cards;
  revokeReadSessions(readSessions().invalidateChanged(
      [&cards](const std::string& id) { return cards.protectedRevision(id); }));
  closeChangedProtectedEditors();
  windows_.cardWindows.closeChangedCards(
      [&cards](const std::string& id) { return cards.card(id); });
  updateOrbTheme();
  scheduleCalendar();
  refreshNativeCards();
  reconcileNativeOrdinaryEditors();
  configureClipboardCapture();

  WebView* web = shell_.web.get();
  if (!web)
    return;
  installBootstrap(*web);
  const Json state = store_.cards->sanitizedState();
  if (replacingStore)
    jsEvent("quovin-import", Json{{"state", state}, {"epoch", shell_.stateEpoch}});
  else
    jsEvent("quovin-state", state);
  if (const auto& warning = store_.cards->cleanupWarning())
    jsEvent("quovin-notice", *warning);
}

void AppDelegate::mutation(const ReplyCallback& reply, const std::function<void()>& change) {
  try {
    change();
  } catch (...) {
    return reply(std::nullopt, errorText(std::current_exception()));
  }
  publishState(false);
  reply(store_.cards ? store_.cards->sanitizedState() : Json::object(), std::nullopt);
}

void AppDelegate::installBootstrap(WebView& web) {
  if (!store_.cards)
    return;
  web.replaceUserScript(bootstrapScript(store_.cards->sanitizedState(), shell_.stateEpoch));
}

void AppDelegate::jsEvent(std::string_view name, const Json& detail,
                          std::function<void()> completion) {
  // The native list shows protected reads itself; the page must not hear of them.
  if (name == "quovin-read-updated" && usesNativeCards()) {
    refreshNativeCards();
    if (completion)
      completion();
    return;
  }
  if (!shell_.web)
    return;
  const auto script = eventScript(name, detail);
  if (!script)
    return;
  shell_.web->evaluateScript(*script, std::move(completion));
}

void AppDelegate::plainEvent(std::string_view name) {
  if (shell_.web)
    shell_.web->evaluateScript(plainEventScript(name), nullptr);
}

} // namespace zindle
