#include "companions/companions_controller.h"

namespace zindle {

CompanionsController::CompanionsController(Services services, StoreState& store, Host& host)
    : alive_(this, [](CompanionsController*) {}), services_(services), store_(store), host_(host) {}

CompanionsController::~CompanionsController() {
  // Answers still on their way find the controller gone from here on.
  alive_.reset();
}

const Json& CompanionsController::stateDocument() const {
  static const Json empty = Json::object();
  return store_.cards ? store_.cards->state() : empty;
}

} // namespace zindle
