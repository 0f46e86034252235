// What the files ask of the rest of the application, answered by the application.
#pragma once

#include "files/files_controller.h"

namespace zindle {

class AppDelegate;

class FilesHost final : public FilesController::Host {
public:
  explicit FilesHost(AppDelegate& app) : app_(app) {}

  std::weak_ptr<void> lifetime() const override;
  PanelWindow* panelWindow() override;
  FilesController::RequestWindow
  requestWindow(const FilesController::ParentWindow& parent) const override;
  bool presentCard(const Json& card, std::optional<SecretBytes> attachment, bool editing,
                   std::optional<ProtectedReadSessions::Entry> session) override;

  AccessGate& accessGate() override;
  ProtectedReadSessions& readSessions() override;
  bool validReadSession(const ProtectedReadSessions::Entry& lease) const override;
  std::optional<ProtectedReadSessions::Entry>
  currentReadSession(const ProtectedReadSessions::Entry& lease) const override;
  void withProtectedReadSession(const std::string& id, const std::string& reason,
                                FilesController::ReadSessionCompletion completion) override;
  void revokeReadSessions(const std::vector<ProtectedReadSessions::Revoked>& revoked) override;
  void closeChangedProtectedEditors() override;
  void registerReadSheet(const std::shared_ptr<Sheet>& sheet,
                         const ProtectedReadSessions::Entry* session) override;
  bool removeReadSheet(const std::shared_ptr<Sheet>& sheet,
                       const ProtectedReadSessions::Entry* session) override;

private:
  AppDelegate& app_;
};

} // namespace zindle
