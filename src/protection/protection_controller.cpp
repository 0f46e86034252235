#include "protection/protection_controller.h"

#include "protection/authentication_request.h"

namespace zindle {

ProtectionController::ProtectionController(ProtectionPlatform platform, StoreState& store,
                                           std::shared_ptr<AccessGate> accessGate,
                                           PanelController& panel,
                                           const ProtectedContentObservers& observers, Host& host)
    : alive_(this, [](ProtectionController*) {}), platform_(platform), store_(store), panel_(panel),
      observers_(observers), host_(host),
      // Only kept there: the key is asked of this controller after it is made.
      reads_(platform, store, accessGate, panel, *this, observers) {
  protection_.accessGate = std::move(accessGate);
}

ProtectionController::~ProtectionController() {
  // Whatever answers later finds the controller gone from here on.
  alive_.reset();
}

void ProtectionController::abandonAuthentication() {
  if (const auto& request = protection_.authentication)
    request->context->invalidate();
}

} // namespace zindle
