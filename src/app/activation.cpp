#include "app/app_delegate.h"

namespace zindle {

void AppDelegate::applicationDidBecomeActive() {
  // Coming back resumes clipboard capture, whatever paused it for the system.
  companions_->state().clipboardSystemSuspended = false;
  companions_->configureClipboardCapture();
  // Then read leases past their time end, and a page that still owes its
  // re-masking is asked again.
  revokeReadSessions(readSessions().expire());
  restoreWebAfterRemasking();
  advanceAuthentication();
  refreshNativeCards();
}

void AppDelegate::applicationDidResignActive() {
  // Going to the background never locks; only read leases past their time end here.
  revokeReadSessions(readSessions().expire());
  refreshNativeCards();
}

void AppDelegate::applicationDidHide() {
  lockProtected(ProtectedLockReason::hidden);
}

} // namespace zindle
