#include "app/cards_host.h"

#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "companions/companions_controller.h"
#include "files/files_controller.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "windows/card_windows_controller.h"

namespace zindle {

void CardsHost::mutation(const ReplyCallback& reply, const std::function<void()>& change) {
  app_.panel().mutation(reply, change);
}

bool CardsHost::pageLoadFailed() const {
  return app_.panel().loadFailed();
}

bool CardsHost::readWindowAvailable() const {
  return app_.readAccess().readWindowAvailable();
}

bool CardsHost::authenticating() const {
  return app_.protection().authenticating();
}

bool CardsHost::cardEditorOpen() const {
  return app_.cardWindows().cardEditorOpen();
}

void CardsHost::withProtectedKey(const std::string& reason, KeyCompletion completion) {
  app_.protection().withProtectedKey(reason, std::move(completion));
}

void CardsHost::withProtectedReadSession(const std::string& id, const std::string& reason,
                                         CardsController::ReadSessionCompletion completion) {
  app_.readAccess().withProtectedReadSession(id, reason, std::move(completion));
}

ProtectedReadSessions& CardsHost::readSessions() {
  return app_.readAccess().readSessions();
}

void CardsHost::revokeReadSessions(const std::vector<ProtectedReadSessions::Revoked>& revoked) {
  app_.readAccess().revokeReadSessions(revoked);
}

bool CardsHost::validReadSession(const ProtectedReadSessions::Entry& lease) const {
  return app_.readAccess().validReadSession(lease);
}

void CardsHost::closeProtectedEditors(const std::set<std::string>& cardIDs) {
  app_.protection().closeProtectedEditors(cardIDs);
}

void CardsHost::advanceReadRequestGeneration(const std::string& cardID) {
  app_.readAccess().advanceReadRequestGeneration(cardID);
}

bool CardsHost::copyProtected(const std::string& text,
                              const ProtectedReadSessions::Entry* session) {
  return app_.readAccess().copyProtected(text, session);
}

std::optional<CardsController::StagedFile> CardsHost::stagedFile(const std::string& id) const {
  const auto& pending = app_.files().state().pendingFiles;
  const auto it = pending.find(id);
  if (it == pending.end())
    return std::nullopt;
  const FilesController::PendingFile& file = it->second;
  return CardsController::StagedFile{file.name, file.data, file.expires, file.sourceBookmark};
}

void CardsHost::consumePendingFile(const std::string& id) {
  app_.files().consumePendingFile(id);
}

void CardsHost::ignoreOwnClipboardChange(long changeCount) {
  app_.companionsController().ignoreOwnClipboardChange(changeCount);
}

} // namespace zindle
