/*
 * Passes requests on to the card windows unchanged and returns their answer as it stands.
 */
#include "app/files_host.h"

#include "app/app_delegate.h"
#include "windows/card_windows_controller.h"

namespace zindle {

FilesController::RequestWindow
FilesHost::requestWindow(const FilesController::ParentWindow& parent) const {
  return app_.cardWindows().requestWindow(parent);
}

// Attachment and session arrive by value and are moved on, since this step has no further use for
// them.
bool FilesHost::presentCard(const Json& card, std::optional<SecretBytes> attachment, bool editing,
                            std::optional<ProtectedReadSessions::Entry> session) {
  return app_.cardWindows().presentCard(card, std::move(attachment), editing, std::move(session));
}

} // namespace zindle
