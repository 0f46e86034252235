/*
 * Sets the launcher's pending mark; nothing here clears it again.
 */
#include "app/companions_host.h"

#include "app/app_delegate.h"
#include "launcher/launcher_controller.h"

namespace zindle {

void CompanionsHost::setLauncherPending() {
  app_.launcher().setPending(true);
}

} // namespace zindle
