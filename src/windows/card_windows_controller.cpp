#include "windows/card_windows_controller.h"

namespace zindle {

CardWindowsController::CardWindowsController(CardWindowServices services, Application& application,
                                             StoreState& store, Host& host)
    : services_(services), application_(application), store_(store), host_(host) {}

std::weak_ptr<CardWindowsController> CardWindowsController::weakSelf() {
  // Shares the application's token, so that it ends with the application's own.
  const std::shared_ptr<void> application = host_.lifetime().lock();
  if (!application)
    return {};
  return std::shared_ptr<CardWindowsController>(application, this);
}

} // namespace zindle
