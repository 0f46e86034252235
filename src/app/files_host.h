// The card windows the files ask for, answered by the application.
#pragma once

#include "files/files_controller.h"

namespace zindle {

class AppDelegate;

class FilesHost final : public FilesController::Host {
public:
  explicit FilesHost(AppDelegate& app) : app_(app) {}

  FilesController::RequestWindow
  requestWindow(const FilesController::ParentWindow& parent) const override;
  bool presentCard(const Json& card, std::optional<SecretBytes> attachment, bool editing,
                   std::optional<ProtectedReadSessions::Entry> session) override;

private:
  AppDelegate& app_;
};

} // namespace zindle
