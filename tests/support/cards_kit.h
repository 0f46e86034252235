// The card commands without the application: a CardsController over the real panel,
// read access, protection and files it takes, on the controller kit's fakes and a
// store of its own. The hosts of protection and the files answer nothing that goes
// up a layer (no error alert, no card windows); the test gives the cards' own Host.
#pragma once

#include "cards/cards_controller.h"
#include "files/files_controller.h"
#include "protection/protection_controller.h"
#include "support/controller_kit.h"

#include <memory>

namespace zindle::test {

class CardsKitProtectionHost final : public ProtectionController::Host {
public:
  ~CardsKitProtectionHost() override;
  bool terminationPending() const override { return false; }
  void errorAlert(const std::string&) override {}
};

class CardsKitFilesHost final : public FilesController::Host {
public:
  ~CardsKitFilesHost() override;
  FilesController::RequestWindow
  requestWindow(const FilesController::ParentWindow&) const override {
    return {};
  }
  bool presentCard(const Json&, std::optional<SecretBytes>, bool,
                   std::optional<ProtectedReadSessions::Entry>) override {
    return false;
  }
};

class CardsKit : public ControllerKit {
public:
  // Opens a store on `document`; `host` answers the cards' Host.
  CardsKit(const Json& document, CardsController::Host& host);
  ~CardsKit();

  // The panel on screen, the application in front.
  void showPanel();
  const Json& document() const { return store.cards->state(); }

  int publications = 0; // what the listeners heard
  CardsKitProtectionHost protectionHost;
  ProtectionController protection;
  std::shared_ptr<int> lifetime = std::make_shared<int>(0);
  CardsKitFilesHost filesHost;
  FilesController files;
  // A lock empties the staged files, as in the application.
  ProtectedContentObservers::Registration filesObserver;
  CardsController cards;
};

} // namespace zindle::test
