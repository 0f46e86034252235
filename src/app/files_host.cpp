#include "app/files_host.h"

#include "app/app_delegate.h"

namespace zindle {

std::weak_ptr<void> FilesHost::lifetime() const {
  return app_.weakSelf();
}

PanelWindow* FilesHost::panelWindow() {
  return app_.shell().window.get();
}

FilesController::RequestWindow
FilesHost::requestWindow(const FilesController::ParentWindow& parent) const {
  return app_.cardWindows().requestWindow(parent);
}

bool FilesHost::presentCard(const Json& card, std::optional<SecretBytes> attachment, bool editing,
                            std::optional<ProtectedReadSessions::Entry> session) {
  return app_.cardWindows().presentCard(card, std::move(attachment), editing, std::move(session));
}

AccessGate& FilesHost::accessGate() {
  return *app_.accessGate();
}

ProtectedReadSessions& FilesHost::readSessions() {
  return app_.readSessions();
}

bool FilesHost::validReadSession(const ProtectedReadSessions::Entry& lease) const {
  return app_.validReadSession(lease);
}

std::optional<ProtectedReadSessions::Entry>
FilesHost::currentReadSession(const ProtectedReadSessions::Entry& lease) const {
  return app_.currentReadSession(lease);
}

void FilesHost::withProtectedReadSession(const std::string& id, const std::string& reason,
                                         FilesController::ReadSessionCompletion completion) {
  app_.withProtectedReadSession(id, reason, std::move(completion));
}

void FilesHost::revokeReadSessions(const std::vector<ProtectedReadSessions::Revoked>& revoked) {
  app_.revokeReadSessions(revoked);
}

void FilesHost::closeChangedProtectedEditors() {
  app_.closeChangedProtectedEditors();
}

void FilesHost::registerReadSheet(const std::shared_ptr<Sheet>& sheet,
                                  const ProtectedReadSessions::Entry* session) {
  app_.registerReadSheet(sheet, session);
}

bool FilesHost::removeReadSheet(const std::shared_ptr<Sheet>& sheet,
                                const ProtectedReadSessions::Entry* session) {
  return app_.removeReadSheet(sheet, session);
}

} // namespace zindle
