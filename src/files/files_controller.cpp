/*
 * Gives the file commands their shared ground: the references they work through, the table of
 * staged files, card lookup and weak pointers for callbacks. On a lock it empties the staging
 * table and tells the panel.
 */
#include "files/files_controller.h"

#include "bridge/panel_controller.h"

namespace zindle {

FilesController::FilesController(FilesPlatform platform, StoreState& store, PanelController& panel,
                                 ReadAccess& reads, ProtectionController& protection,
                                 std::weak_ptr<void> lifetime, Host& host)
    : platform_(platform), store_(store), panel_(panel), reads_(reads), protection_(protection),
      lifetime_(std::move(lifetime)), host_(host) {}

void FilesController::locked(ProtectedLockReason) {
  // The event carries the ids that were dropped, and none is sent when nothing was staged.
  if (const std::vector<std::string> cleared = clearPendingFiles(); !cleared.empty())
    panel_.jsEvent("quovin-files-cleared", Json(cleared));
}

std::weak_ptr<FilesController> FilesController::weakSelf() {
  // Shares the application's token, so that it ends with the application's own.
  const std::shared_ptr<void> application = lifetime_.lock();
  if (!application)
    return {};
  // The aliasing constructor points at this object but shares the token's count, so the weak
  // pointer expires with the token and never deletes the controller.
  return std::shared_ptr<FilesController>(application, this);
}

std::optional<FilesController::FileCard>
FilesController::fileCardFor(const Json& payload, const char* missing,
                             const ReplyCallback& reply) const {
  const std::optional<std::string> id = stringMember(payload, "id");
  // A missing id, an absent card store and an unknown card all end as nullopt, and get the same
  // reply as a card of another type.
  std::optional<Json> card = id && store_.cards ? store_.cards->card(*id) : std::nullopt;
  if (!card || stringMember(*card, "type") != "file") {
    reply(std::nullopt, std::string(missing));
    return std::nullopt;
  }
  return FileCard{*id, std::move(*card)};
}

const FilesController::PendingFile* FilesController::pendingFile(const std::string& id) const {
  const auto it = files_.pendingFiles.find(id);
  return it == files_.pendingFiles.end() ? nullptr : &it->second;
}

} // namespace zindle
