#include "app/card_windows_host.h"

#include "app/app_delegate.h"

namespace zindle {

std::weak_ptr<void> CardWindowsHost::lifetime() const {
  return app_.weakSelf();
}

PanelWindow* CardWindowsHost::panelWindow() {
  return app_.shell().window.get();
}

void CardWindowsHost::errorAlert(const std::string& text) {
  app_.errorAlert(text);
}

void CardWindowsHost::jsEvent(std::string_view name, const Json& detail) {
  app_.jsEvent(name, detail);
}

void CardWindowsHost::publishState(bool replacingStore) {
  app_.publishState(replacingStore);
}

void CardWindowsHost::copyCard(const Json& payload, const std::function<bool()>& sourceValid,
                               const ReplyCallback& reply) {
  app_.copyCard(payload, sourceValid, reply);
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
  return !app_.nativeCards().editors.empty();
}

const std::shared_ptr<AccessGate>& CardWindowsHost::accessGate() {
  return app_.accessGate();
}

ProtectedReadSessions& CardWindowsHost::readSessions() {
  return app_.readSessions();
}

bool CardWindowsHost::validReadSession(const ProtectedReadSessions::Entry& lease) const {
  return app_.validReadSession(lease);
}

std::optional<ProtectedReadSessions::Entry>
CardWindowsHost::currentReadSession(const ProtectedReadSessions::Entry& lease) const {
  return app_.currentReadSession(lease);
}

std::uint64_t CardWindowsHost::readRequestGeneration(std::string_view cardID) const {
  return app_.readRequestGeneration(cardID);
}

bool CardWindowsHost::readWindowAvailable() const {
  return app_.readWindowAvailable();
}

void CardWindowsHost::revokeReadSessions(
    const std::vector<ProtectedReadSessions::Revoked>& revoked) {
  app_.revokeReadSessions(revoked);
}

void CardWindowsHost::closeReadPresentations(const std::string& leaseID) {
  app_.closeReadPresentations(leaseID);
}

Json CardWindowsHost::protectedReadResponse(const Json& card,
                                            const ProtectedReadSessions::Entry& session) const {
  return app_.protectedReadResponse(card, session);
}

void CardWindowsHost::withProtectedKey(const std::string& reason, KeyCompletion completion) {
  app_.withProtectedKey(reason, std::move(completion));
}

std::map<std::string, ProtectedEditorContext>& CardWindowsHost::protectedEditors() {
  return app_.protectedEditors();
}

const ProtectedClipboardOwnership& CardWindowsHost::protectedClipboard() const {
  return app_.protectedClipboard();
}

bool CardWindowsHost::copyProtected(const std::string& text, std::optional<std::string> leaseID,
                                    double lifetime) {
  return app_.copyProtected(text, std::move(leaseID), lifetime);
}

void CardWindowsHost::clearProtectedClipboard() {
  app_.clearProtectedClipboard();
}

} // namespace zindle
