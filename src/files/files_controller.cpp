#include "files/files_controller.h"

namespace zindle {

FilesController::FilesController(FilesPlatform platform, StoreState& store, Host& host)
    : platform_(platform), store_(store), host_(host) {}

std::weak_ptr<FilesController> FilesController::weakSelf() {
  // Shares the application's token, so that it ends with the application's own.
  const std::shared_ptr<void> application = host_.lifetime().lock();
  if (!application)
    return {};
  return std::shared_ptr<FilesController>(application, this);
}

} // namespace zindle
