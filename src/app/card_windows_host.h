// What the card windows ask of the rest of the application, answered by the
// application.
#pragma once

#include "windows/card_windows_controller.h"

namespace zindle {

class AppDelegate;

class CardWindowsHost final : public CardWindowsController::Host {
public:
  explicit CardWindowsHost(AppDelegate& app) : app_(app) {}

  std::weak_ptr<void> lifetime() const override;
  PanelWindow* panelWindow() override;
  void errorAlert(const std::string& text) override;
  void jsEvent(std::string_view name, const Json& detail) override;
  void publishState(bool replacingStore) override;

  void copyCard(const Json& payload, const std::function<bool()>& sourceValid,
                const ReplyCallback& reply) override;
  void fileAction(const Json& payload, bool exportFile,
                  CardWindowsController::ParentWindow parentWindow,
                  std::function<bool()> sourceValid, ReplyCallback reply) override;
  void revealSourceFile(const Json& payload, CardWindowsController::ParentWindow parentWindow,
                        std::function<bool()> sourceValid, ReplyCallback reply) override;
  bool nativeEditorsOpen() const override;

  const std::shared_ptr<AccessGate>& accessGate() override;
  ProtectedReadSessions& readSessions() override;
  bool validReadSession(const ProtectedReadSessions::Entry& lease) const override;
  std::optional<ProtectedReadSessions::Entry>
  currentReadSession(const ProtectedReadSessions::Entry& lease) const override;
  std::uint64_t readRequestGeneration(std::string_view cardID) const override;
  bool readWindowAvailable() const override;
  void revokeReadSessions(const std::vector<ProtectedReadSessions::Revoked>& revoked) override;
  void closeReadPresentations(const std::string& leaseID) override;
  Json protectedReadResponse(const Json& card,
                             const ProtectedReadSessions::Entry& session) const override;
  void withProtectedKey(const std::string& reason, KeyCompletion completion) override;
  std::map<std::string, ProtectedEditorContext>& protectedEditors() override;
  const ProtectedClipboardOwnership& protectedClipboard() const override;
  bool copyProtected(const std::string& text, std::optional<std::string> leaseID,
                     double lifetime) override;
  void clearProtectedClipboard() override;

private:
  AppDelegate& app_;
};

} // namespace zindle
