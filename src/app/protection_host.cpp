#include "app/protection_host.h"

#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "cardlist/native_cards_controller.h"
#include "files/files_controller.h"
#include "protection/protection_controller.h"
#include "windows/card_windows_controller.h"

namespace zindle {

PanelWindow* ProtectionHost::panelWindow() {
  return app_.panel().window();
}

void ProtectionHost::publishState(bool replacingStore) {
  app_.panel().publishState(replacingStore);
}

void ProtectionHost::jsEvent(std::string_view name, const Json& detail) {
  app_.panel().jsEvent(name, detail);
}

bool ProtectionHost::terminationPending() const {
  return app_.shell().terminationPending;
}

void ProtectionHost::plainEvent(std::string_view name) {
  app_.panel().plainEvent(name);
}

void ProtectionHost::errorAlert(const std::string& text) {
  app_.errorAlert(text);
}

void ProtectionHost::clearNativeCardsContent() {
  app_.nativeCardsController().clearNativeCardsContent();
}

void ProtectionHost::closeNativeOrdinaryEditors() {
  app_.nativeCardsController().closeNativeOrdinaryEditors();
}

void ProtectionHost::orderProtectedWindowsFront() {
  for (const auto& window : app_.cardWindows().state().cardWindows.protectedWindows())
    window->orderFront();
}

void ProtectionHost::closeProtectedWindows() {
  app_.cardWindows().state().cardWindows.closeProtected();
}

void ProtectionHost::closeCardWindows(const std::set<std::string>& tokens) {
  app_.cardWindows().state().cardWindows.close(tokens);
}

bool ProtectionHost::presentCard(const Json& card, std::optional<SecretBytes> attachment,
                                 bool editing,
                                 std::optional<ProtectedReadSessions::Entry> session) {
  return app_.cardWindows().presentCard(card, std::move(attachment), editing, std::move(session));
}

std::vector<std::string> ProtectionHost::clearPendingFiles() {
  return app_.files().clearPendingFiles();
}

WebView* ProtectionHost::webView() {
  return app_.panel().web();
}

void ProtectionHost::withProtectedKey(const std::string& reason, KeyCompletion completion) {
  app_.protection().withProtectedKey(reason, std::move(completion));
}

bool ProtectionHost::authenticating() const {
  return app_.protection().authenticating();
}

void ProtectionHost::clearNativeCardsSensitiveContent() {
  if (NativeCardsView* view = app_.nativeCardsController().state().view.get())
    view->clearSensitiveContent();
}

void ProtectionHost::refreshNativeCards() {
  app_.nativeCardsController().refreshNativeCards();
}

void ProtectionHost::closeReadWindows(const std::string& leaseID) {
  auto& windows = app_.cardWindows().state().readSessionWindows;
  if (auto entry = windows.find(leaseID); entry != windows.end()) {
    const std::set<std::string> tokens = std::move(entry->second);
    windows.erase(entry);
    app_.cardWindows().state().cardWindows.close(tokens);
  }
}

} // namespace zindle
