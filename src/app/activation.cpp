#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "cardlist/native_cards_controller.h"
#include "companions/companions_controller.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"

namespace zindle {

void AppDelegate::applicationDidBecomeActive() {
  // Coming back resumes clipboard capture, whatever paused it for the system.
  companions_->resumeClipboardCapture();
  // Then read leases past their time end, and a page that still owes its
  // re-masking is asked again.
  readAccess().expireLeases();
  readAccess().restoreWebAfterRemasking();
  protection_->advanceAuthentication();
  nativeCards_->refreshNativeCards();
}

void AppDelegate::applicationDidResignActive() {
  // Going to the background never locks; only read leases past their time end here.
  readAccess().expireLeases();
  nativeCards_->refreshNativeCards();
}

bool AppDelegate::applicationShouldHandleReopen() {
  // Without a panel (a launch that failed) whatever is up, such as its alert,
  // comes forward instead.
  if (!panel_->window())
    return true;
  panel_->showInfo();
  return false;
}

void AppDelegate::applicationDidHide() {
  protection_->lockProtected(ProtectionController::ProtectedLockReason::hidden);
}

} // namespace zindle
