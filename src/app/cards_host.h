// CardsHost answers the card commands' questions from the application, whose
// members still carry publication, protected access, staged files and editors.
#pragma once

#include "cards/cards_controller.h"

namespace zindle {

class AppDelegate;

class CardsHost final : public CardsController::Host {
public:
  explicit CardsHost(AppDelegate& app) : app_(app) {}

  void mutation(const ReplyCallback& reply,
                const std::function<void(StoreDone done)>& change) override;
  bool pageLoadFailed() const override;
  bool readWindowAvailable() const override;
  bool authenticating() const override;
  bool cardEditorOpen() const override;

  void withProtectedKey(const std::string& reason, KeyCompletion completion) override;
  void withProtectedReadSession(const std::string& id, const std::string& reason,
                                CardsController::ReadSessionCompletion completion) override;
  ProtectedReadSessions& readSessions() override;
  void revokeReadSessions(const std::vector<ProtectedReadSessions::Revoked>& revoked) override;
  bool validReadSession(const ProtectedReadSessions::Entry& lease) const override;
  void closeProtectedEditors(const std::set<std::string>& cardIDs) override;
  void advanceReadRequestGeneration(const std::string& cardID) override;
  bool copyProtected(const std::string& text, const ProtectedReadSessions::Entry* session) override;

  std::optional<CardsController::StagedFile> stagedFile(const std::string& id) const override;
  void consumePendingFile(const std::string& id) override;

  void ignoreOwnClipboardChange(long changeCount) override;

private:
  AppDelegate& app_;
};

} // namespace zindle
