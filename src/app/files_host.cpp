#include "app/files_host.h"

#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "windows/card_windows_controller.h"

namespace zindle {

std::weak_ptr<void> FilesHost::lifetime() const {
  return app_.weakSelf();
}

PanelWindow* FilesHost::panelWindow() {
  return app_.panel().window();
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
  return *app_.protection().state().accessGate;
}

ProtectedReadSessions& FilesHost::readSessions() {
  return app_.readAccess().readSessions();
}

bool FilesHost::validReadSession(const ProtectedReadSessions::Entry& lease) const {
  return app_.readAccess().validReadSession(lease);
}

std::optional<ProtectedReadSessions::Entry>
FilesHost::currentReadSession(const ProtectedReadSessions::Entry& lease) const {
  return app_.readAccess().currentReadSession(lease);
}

void FilesHost::withProtectedReadSession(const std::string& id, const std::string& reason,
                                         FilesController::ReadSessionCompletion completion) {
  app_.readAccess().withProtectedReadSession(id, reason, std::move(completion));
}

void FilesHost::revokeReadSessions(const std::vector<ProtectedReadSessions::Revoked>& revoked) {
  app_.readAccess().revokeReadSessions(revoked);
}

void FilesHost::closeChangedProtectedEditors() {
  app_.protection().closeChangedProtectedEditors();
}

void FilesHost::registerReadSheet(const std::shared_ptr<Sheet>& sheet,
                                  const ProtectedReadSessions::Entry* session) {
  app_.readAccess().registerReadSheet(sheet, session);
}

bool FilesHost::removeReadSheet(const std::shared_ptr<Sheet>& sheet,
                                const ProtectedReadSessions::Entry* session) {
  return app_.readAccess().removeReadSheet(sheet, session);
}

} // namespace zindle
