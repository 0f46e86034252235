#include "app/cards_host.h"

#include "app/app_delegate.h"

namespace zindle {

void CardsHost::mutation(const ReplyCallback& reply, const std::function<void()>& change) {
  app_.mutation(reply, change);
}

bool CardsHost::pageLoadFailed() const {
  return app_.shell().loadFailed;
}

bool CardsHost::readWindowAvailable() const {
  return app_.readWindowAvailable();
}

bool CardsHost::authenticating() const {
  return app_.authenticating();
}

bool CardsHost::cardEditorOpen() const {
  return app_.cardEditorOpen();
}

void CardsHost::withProtectedKey(const std::string& reason, KeyCompletion completion) {
  app_.withProtectedKey(reason, std::move(completion));
}

void CardsHost::withProtectedReadSession(const std::string& id, const std::string& reason,
                                         CardsController::ReadSessionCompletion completion) {
  app_.withProtectedReadSession(id, reason, std::move(completion));
}

ProtectedReadSessions& CardsHost::readSessions() {
  return app_.readSessions();
}

void CardsHost::revokeReadSessions(const std::vector<ProtectedReadSessions::Revoked>& revoked) {
  app_.revokeReadSessions(revoked);
}

bool CardsHost::validReadSession(const ProtectedReadSessions::Entry& lease) const {
  return app_.validReadSession(lease);
}

void CardsHost::closeProtectedEditors(const std::set<std::string>& cardIDs) {
  app_.closeProtectedEditors(cardIDs);
}

void CardsHost::advanceReadRequestGeneration(const std::string& cardID) {
  app_.advanceReadRequestGeneration(cardID);
}

bool CardsHost::copyProtected(const std::string& text,
                              const ProtectedReadSessions::Entry* session) {
  return app_.copyProtected(text, session);
}

std::optional<CardsController::StagedFile> CardsHost::stagedFile(const std::string& id) const {
  const auto& pending = app_.files().state().pendingFiles;
  const auto it = pending.find(id);
  if (it == pending.end())
    return std::nullopt;
  const AppDelegate::PendingFile& file = it->second;
  return CardsController::StagedFile{file.name, file.data, file.expires, file.sourceBookmark};
}

void CardsHost::consumePendingFile(const std::string& id) {
  app_.consumePendingFile(id);
}

void CardsHost::ignoreOwnClipboardChange(long changeCount) {
  app_.companions().clipboardObserver.ignoreOwnChange(changeCount);
}

} // namespace zindle
