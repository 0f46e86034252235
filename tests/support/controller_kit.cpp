/*
 * Sets up a store and a panel on the fakes without an application. The panel is built first,
 * holding a reference to a store that the constructor body then fills: folder, vault, writes,
 * cards. Only then is the window made and shown.
 */
#include "support/controller_kit.h"

#include "storage/vault.h"

namespace zindle::test {

IdlePanelHost::~IdlePanelHost() = default;

ControllerKit::ControllerKit() : ControllerKit(Vault::defaultState()) {}

ControllerKit::ControllerKit(const Json& document)
    : panel(PanelController::Services{*fakes.webViews, *fakes.panelWindows, fakes.bundle,
                                      fakes.workspace, fakes.clock, fakes.mainQueue},
            store, routes, listeners, panelHost) {
  store.storage = folder / kStorageFolderName;
  store.vault = std::make_unique<Vault>(store.storage, randomKey(), *fakes.fileSystem);
  // Writes in place: what waits for a write runs at once.
  store.writes = std::make_unique<StoreWrites>();
  // Saved before the load, so that the CardStore starts from what the vault reads back and not
  // from the document passed in.
  store.vault->saveState(document);
  store.cards =
      std::make_unique<CardStore>(*store.vault, store.vault->loadState(), store.writes.get());
  panel.makeWindow();
  panel.showInfo();
}

ControllerKit::~ControllerKit() = default;

ProtectionPlatform ControllerKit::protectionPlatform() {
  return ProtectionPlatform{fakes.application, fakes.mainQueue, fakes.scheduler,
                            fakes.clock,       fakes.keychain,  fakes.authenticator,
                            *fakes.pasteboard, fakes.sheets,    fakes.bundle};
}

} // namespace zindle::test
