#include "app/card_windows_host.h"

#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "cardlist/native_cards_controller.h"
#include "cards/cards_controller.h"
#include "files/files_controller.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"

namespace zindle {

std::weak_ptr<void> CardWindowsHost::lifetime() const {
  return app_.weakSelf();
}

PanelWindow* CardWindowsHost::panelWindow() {
  return app_.panel().window();
}

void CardWindowsHost::errorAlert(const std::string& text) {
  app_.errorAlert(text);
}

void CardWindowsHost::jsEvent(std::string_view name, const Json& detail) {
  app_.panel().jsEvent(name, detail);
}

void CardWindowsHost::publishState(bool replacingStore) {
  app_.panel().publishState(replacingStore);
}

void CardWindowsHost::copyCard(const Json& payload, const std::function<bool()>& sourceValid,
                               const ReplyCallback& reply) {
  app_.cards().copyCard(payload, sourceValid, reply);
}

void CardWindowsHost::fileAction(const Json& payload, bool exportFile,
                                 CardWindowsController::ParentWindow parentWindow,
                                 std::function<bool()> sourceValid, ReplyCallback reply) {
  app_.files().fileAction(payload, exportFile, std::move(parentWindow), std::move(sourceValid),
                          std::move(reply));
}

void CardWindowsHost::revealSourceFile(const Json& payload,
                                       CardWindowsController::ParentWindow parentWindow,
                                       std::function<bool()> sourceValid, ReplyCallback reply) {
  app_.files().revealSourceFile(payload, std::move(parentWindow), std::move(sourceValid),
                                std::move(reply));
}

bool CardWindowsHost::nativeEditorsOpen() const {
  return !app_.nativeCardsController().state().editors.empty();
}

const std::shared_ptr<AccessGate>& CardWindowsHost::accessGate() {
  return app_.protection().state().accessGate;
}

ProtectedReadSessions& CardWindowsHost::readSessions() {
  return app_.readAccess().readSessions();
}

bool CardWindowsHost::validReadSession(const ProtectedReadSessions::Entry& lease) const {
  return app_.readAccess().validReadSession(lease);
}

std::optional<ProtectedReadSessions::Entry>
CardWindowsHost::currentReadSession(const ProtectedReadSessions::Entry& lease) const {
  return app_.readAccess().currentReadSession(lease);
}

std::uint64_t CardWindowsHost::readRequestGeneration(std::string_view cardID) const {
  return app_.readAccess().readRequestGeneration(cardID);
}

bool CardWindowsHost::readWindowAvailable() const {
  return app_.readAccess().readWindowAvailable();
}

void CardWindowsHost::revokeReadSessions(
    const std::vector<ProtectedReadSessions::Revoked>& revoked) {
  app_.readAccess().revokeReadSessions(revoked);
}

void CardWindowsHost::closeReadPresentations(const std::string& leaseID) {
  app_.readAccess().closeReadPresentations(leaseID);
}

Json CardWindowsHost::protectedReadResponse(const Json& card,
                                            const ProtectedReadSessions::Entry& session) const {
  return app_.readAccess().protectedReadResponse(card, session);
}

void CardWindowsHost::withProtectedKey(const std::string& reason, KeyCompletion completion) {
  app_.protection().withProtectedKey(reason, std::move(completion));
}

std::map<std::string, ProtectedEditorContext>& CardWindowsHost::protectedEditors() {
  return app_.protection().protectedEditors();
}

const ProtectedClipboardOwnership& CardWindowsHost::protectedClipboard() const {
  return app_.readAccess().state().protectedClipboard;
}

bool CardWindowsHost::copyProtected(const std::string& text, std::optional<std::string> leaseID,
                                    double lifetime) {
  return app_.readAccess().copyProtected(text, std::move(leaseID), lifetime);
}

void CardWindowsHost::clearProtectedClipboard() {
  app_.readAccess().clearProtectedClipboard();
}

} // namespace zindle
