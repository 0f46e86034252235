#include "files/files_controller.h"

#include "bridge/panel_controller.h"

namespace zindle {

FilesController::FilesController(FilesPlatform platform, StoreState& store, PanelController& panel,
                                 Host& host)
    : platform_(platform), store_(store), panel_(panel), host_(host) {}

void FilesController::locked(ProtectedLockReason) {
  if (const std::vector<std::string> cleared = clearPendingFiles(); !cleared.empty())
    panel_.jsEvent("quovin-files-cleared", Json(cleared));
}

std::weak_ptr<FilesController> FilesController::weakSelf() {
  // Shares the application's token, so that it ends with the application's own.
  const std::shared_ptr<void> application = host_.lifetime().lock();
  if (!application)
    return {};
  return std::shared_ptr<FilesController>(application, this);
}

} // namespace zindle
