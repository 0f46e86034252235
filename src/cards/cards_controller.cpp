#include "cards/cards_controller.h"

namespace zindle {

CardsController::CardsController(Application& application, Clock& clock, Pasteboard& pasteboard,
                                 StoreState& store, Host& host)
    : alive_(this, [](CardsController*) {}), application_(application), clock_(clock),
      pasteboard_(pasteboard), store_(store), host_(host) {}

CardsController::~CardsController() {
  alive_.reset();
}

} // namespace zindle
