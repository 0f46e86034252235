/*
 * Carries protection events over to the open card windows and supplies the weak reference for
 * callbacks that may come late. The closing handlers end in the registry, selecting windows by
 * protection or by token; a read lease's id is first turned into the tokens recorded under it.
 */
#include "windows/card_windows_controller.h"

#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"
#include "protection/protection_controller.h"

namespace zindle {

CardWindowsController::CardWindowsController(CardWindowServices services, Application& application,
                                             StoreState& store, PanelController& panel,
                                             ProtectionController& protection, ReadAccess& reads,
                                             FilesController& files, CardsController& cards,
                                             std::weak_ptr<void> lifetime, Host& host)
    : services_(services), application_(application), store_(store), panel_(panel),
      protection_(protection), reads_(reads), files_(files), cards_(cards),
      lifetime_(std::move(lifetime)), host_(host) {}

void CardWindowsController::locked(ProtectedLockReason) {
  windows_.cardWindows.closeProtected();
}

void CardWindowsController::readLeaseClosed(const std::string& leaseID) {
  auto& windows = windows_.readSessionWindows;
  if (auto entry = windows.find(leaseID); entry != windows.end()) {
    // The tokens are moved out and the entry erased before any window closes, so a repeated call
    // for this lease finds nothing and the set being used cannot change.
    const std::set<std::string> tokens = std::move(entry->second);
    windows.erase(entry);
    windows_.cardWindows.close(tokens);
  }
}

void CardWindowsController::protectedEditorsEnded(const std::set<std::string>& windowTokens) {
  windows_.cardWindows.close(windowTokens);
}

void CardWindowsController::authenticationFinished() {
  // The loop runs over a separate list of references, so registry changes meanwhile do not affect
  // it.
  for (const auto& window : windows_.cardWindows.protectedWindows())
    window->orderFront();
}

std::weak_ptr<CardWindowsController> CardWindowsController::weakSelf() {
  // Shares the application's token, so that it ends with the application's own.
  const std::shared_ptr<void> application = lifetime_.lock();
  if (!application)
    return {};
  // Points at this controller but shares the ownership count of the application's token, so
  // releasing it never deletes the controller.
  return std::shared_ptr<CardWindowsController>(application, this);
}

} // namespace zindle
