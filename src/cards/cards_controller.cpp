/*
 * Ties the controller to its collaborators by reference and sets up `alive_`, whose deleter does
 * nothing: the handle does not own the controller, and locking a weak copy does not prolong its
 * life.
 */
#include "cards/cards_controller.h"

namespace zindle {

CardsController::CardsController(Application& application, Clock& clock, Pasteboard& pasteboard,
                                 StoreState& store, PanelController& panel, ReadAccess& reads,
                                 ProtectionController& protection, FilesController& files,
                                 Host& host)
    : alive_(this, [](CardsController*) {}), application_(application), clock_(clock),
      pasteboard_(pasteboard), store_(store), panel_(panel), reads_(reads), protection_(protection),
      files_(files), host_(host) {}

CardsController::~CardsController() {
  alive_.reset();
}

} // namespace zindle
