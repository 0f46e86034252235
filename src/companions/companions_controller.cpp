#include "companions/companions_controller.h"

namespace zindle {

CompanionsController::CompanionsController(Services services, StoreState& store,
                                           PanelController& panel, ReadAccess& reads,
                                           ProtectionController& protection, Host& host)
    : alive_(this, [](CompanionsController*) {}), services_(services), store_(store), panel_(panel),
      reads_(reads), protection_(protection), host_(host) {}

CompanionsController::~CompanionsController() {
  // Answers still on their way find the controller gone from here on.
  alive_.reset();
}

} // namespace zindle
