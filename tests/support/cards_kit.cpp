/*
 * Wires the real protection, files and cards controllers onto the controller kit. Each takes
 * references to those built before it, so the order in which the members are declared matters:
 * protection, files, cards.
 */
#include "support/cards_kit.h"

namespace zindle::test {

CardsKitProtectionHost::~CardsKitProtectionHost() = default;
CardsKitFilesHost::~CardsKitFilesHost() = default;

CardsKit::CardsKit(const Json& document, CardsController::Host& host)
    : ControllerKit(document),
      protection(protectionPlatform(), store, std::make_shared<AccessGate>(fakes.clock), panel,
                 observers, protectionHost),
      files(FilesPlatform{fakes.application, fakes.mainQueue, fakes.scheduler, fakes.clock,
                          fakes.folders, *fakes.fileSystem, fakes.workspace, fakes.sheets,
                          *fakes.mediaDecoder},
            store, panel, protection.reads(), protection, lifetime, filesHost),
      filesObserver(observers.add(files)),
      cards(fakes.application, fakes.clock, *fakes.pasteboard, store, panel, protection.reads(),
            protection, files, host) {
  listeners.add([this](const CardStore&, bool) { ++publications; });
}

CardsKit::~CardsKit() {
  // This body runs before any member is destroyed. Left alone, lifetime would be released only
  // after files, which is declared later and so goes first.
  lifetime.reset();
}

void CardsKit::showPanel() {
  panel.showInfo();
  fakes.application.active = true;
}

} // namespace zindle::test
