#include "app/app_delegate.h"

namespace zindle {

void AppDelegate::applicationDidBecomeActive() {
  // Coming back resumes clipboard capture, whatever paused it for the system.
  companions_.clipboardSystemSuspended = false;
  // Here clipboard capture applies that, read leases past their time end, and
  // revealed content re-masked meanwhile comes back.
  advanceAuthentication();
  refreshNativeCards();
}

void AppDelegate::applicationDidResignActive() {
  // Going to the background never locks; only read leases past their time end here.
  refreshNativeCards();
}

void AppDelegate::applicationDidHide() {
  lockProtected(ProtectedLockReason::hidden);
}

} // namespace zindle
