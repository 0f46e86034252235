#include "app/app_delegate.h"

namespace zindle {

void AppDelegate::applicationDidBecomeActive() {
  // First clipboard capture resumes, read leases past their time end, and revealed
  // content re-masked meanwhile comes back.
  advanceAuthentication();
  refreshNativeCards();
}

void AppDelegate::applicationDidResignActive() {
  // Going to the background never locks; only read leases past their time end here.
  refreshNativeCards();
}

} // namespace zindle
