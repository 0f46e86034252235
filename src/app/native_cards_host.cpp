#include "app/native_cards_host.h"

#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "update/update_service.h"
#include "windows/card_windows_controller.h"

namespace zindle {

PanelWindow* NativeCardsHost::panelWindow() {
  return app_.panel().window();
}

WebView* NativeCardsHost::webView() {
  return app_.panel().web();
}

void NativeCardsHost::jsEvent(std::string_view name, const Json& detail,
                              std::function<void()> completion) {
  app_.panel().jsEvent(name, detail, std::move(completion));
}

const std::string& NativeCardsHost::stateEpoch() const {
  return app_.panel().stateEpoch();
}

bool NativeCardsHost::quitting() const {
  const AppDelegate::ShellState& shell = app_.shell();
  const ZindleUpdater* updater = app_.updateService().state().updater.get();
  return shell.terminationPending || shell.updateTerminationChecking ||
         (updater && updater->committingInstallation());
}

void NativeCardsHost::handleCommand(const std::string& command, const Json& payload,
                                    ReplyCallback reply) {
  app_.handleCommand(command, payload, std::move(reply));
}

void NativeCardsHost::publishChange() {
  app_.panel().publishState(false);
}

bool NativeCardsHost::readWindowAvailable() const {
  return app_.readAccess().readWindowAvailable();
}

ProtectedReadSessions& NativeCardsHost::readSessions() {
  return app_.readAccess().readSessions();
}

bool NativeCardsHost::validReadSession(const ProtectedReadSessions::Entry& lease) const {
  return app_.readAccess().validReadSession(lease);
}

void NativeCardsHost::revokeReadSessions(
    const std::vector<ProtectedReadSessions::Revoked>& revoked) {
  app_.readAccess().revokeReadSessions(revoked);
}

bool NativeCardsHost::authenticating() const {
  return app_.protection().authenticating();
}

bool NativeCardsHost::protectedEditorsOpen() const {
  return !app_.protection().protectedEditors().empty();
}

void NativeCardsHost::lockAllProtected() {
  app_.protection().lockProtected(ProtectionController::ProtectedLockReason::manual);
}

void NativeCardsHost::revealAllProtectedCards(const ReplyCallback& reply) {
  app_.readAccess().revealAllProtectedCards(reply);
}

void NativeCardsHost::withProtectedKey(const std::string& reason, KeyCompletion completion) {
  app_.protection().withProtectedKey(reason, std::move(completion));
}

bool NativeCardsHost::copyPlainText(const std::string& text) {
  return app_.cards().copyPlainText(text);
}

bool NativeCardsHost::copyProtected(const std::string& text, std::optional<std::string> leaseID,
                                    double lifetime) {
  return app_.readAccess().copyProtected(text, std::move(leaseID), lifetime);
}

void NativeCardsHost::withdrawProtectedCopy(const std::string& leaseID) {
  if (app_.readAccess().state().protectedClipboard.leaseID == leaseID)
    app_.readAccess().clearProtectedClipboard();
}

std::optional<double> NativeCardsHost::protectedCopyRemaining() const {
  return app_.readAccess().protectedCopyRemaining();
}

CardWindowServices NativeCardsHost::cardWindowServices() {
  return app_.cardWindows().cardWindowServices();
}

} // namespace zindle
