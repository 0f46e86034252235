#include "windows/card_windows_controller.h"

namespace zindle {

CardWindowsController::CardWindowsController(CardWindowServices services, Application& application,
                                             StoreState& store, ReadAccess& reads, Host& host)
    : services_(services), application_(application), store_(store), reads_(reads), host_(host) {}

void CardWindowsController::locked(ProtectedLockReason) {
  windows_.cardWindows.closeProtected();
}

void CardWindowsController::readLeaseClosed(const std::string& leaseID) {
  auto& windows = windows_.readSessionWindows;
  if (auto entry = windows.find(leaseID); entry != windows.end()) {
    const std::set<std::string> tokens = std::move(entry->second);
    windows.erase(entry);
    windows_.cardWindows.close(tokens);
  }
}

void CardWindowsController::protectedEditorsEnded(const std::set<std::string>& windowTokens) {
  windows_.cardWindows.close(windowTokens);
}

void CardWindowsController::authenticationFinished() {
  for (const auto& window : windows_.cardWindows.protectedWindows())
    window->orderFront();
}

std::weak_ptr<CardWindowsController> CardWindowsController::weakSelf() {
  // Shares the application's token, so that it ends with the application's own.
  const std::shared_ptr<void> application = host_.lifetime().lock();
  if (!application)
    return {};
  return std::shared_ptr<CardWindowsController>(application, this);
}

} // namespace zindle
