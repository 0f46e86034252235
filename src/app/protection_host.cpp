/*
 * Forwards both calls to the application, reading the quit flag afresh each time.
 */
#include "app/protection_host.h"

#include "app/app_delegate.h"

namespace zindle {

bool ProtectionHost::terminationPending() const {
  return app_.shell().terminationPending;
}

void ProtectionHost::errorAlert(const std::string& text) {
  app_.errorAlert(text);
}

} // namespace zindle
