// The card commands without the application: a CardsController over the real panel,
// read access, protection and files it takes, on fakes and a store of its own. The
// hosts of those four answer nothing that goes up a layer (no page messages, no
// native list, no card windows, no launcher); the test gives the cards' own Host.
#pragma once

#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"
#include "files/files_controller.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "support/fake_platform.h"

#include <memory>

namespace zindle::test {

class CardsKit;

class CardsKitPanelHost final : public PanelController::Host {
public:
  ~CardsKitPanelHost() override;
  void handleMessage(const std::string&, const Json&, bool, ScriptReplyHandler) override {}
  bool terminationPending() const override { return false; }
  bool usesNativeCards() const override { return false; }
  void refreshNativeCards() override {}
  void requestNativeCardsLayout() override {}
  void installNativeCards() override {}
  void installGlass(PanelWindow&) override {}
  void lockProtectedForHiding() override {}
  void restoreWebAfterRemasking() override {}
  void setOrbPending(bool) override {}
  void positionBesideOrb() override {}
  void setOrbExpanded(bool) override {}
};

class CardsKitReadHost final : public ReadAccess::Host {
public:
  explicit CardsKitReadHost(CardsKit& kit) : kit_(kit) {}
  ~CardsKitReadHost() override;
  PanelWindow* panelWindow() override;
  WebView* webView() override;
  void withProtectedKey(const std::string& reason, KeyCompletion completion) override;
  bool authenticating() const override;
  void publishState(bool replacingStore) override;
  void jsEvent(std::string_view name, const Json& detail) override;
  void clearNativeCardsSensitiveContent() override {}
  void refreshNativeCards() override {}
  void registerReadSheet(const std::shared_ptr<Sheet>&, const std::string&) override {}
  bool consumeReadSheet(const std::shared_ptr<Sheet>&, const std::optional<std::string>&) override {
    return true;
  }
  std::vector<std::shared_ptr<Sheet>> cancelReadSheets(const std::string&) override { return {}; }
  void closeReadWindows(const std::string&) override {}

private:
  CardsKit& kit_;
};

class CardsKitProtectionHost final : public ProtectionController::Host {
public:
  explicit CardsKitProtectionHost(CardsKit& kit) : kit_(kit) {}
  ~CardsKitProtectionHost() override;
  PanelWindow* panelWindow() override;
  bool terminationPending() const override { return false; }
  void publishState(bool replacingStore) override;
  void jsEvent(std::string_view name, const Json& detail) override;
  void plainEvent(std::string_view name) override;
  void errorAlert(const std::string&) override {}
  void clearNativeCardsContent() override {}
  void closeNativeOrdinaryEditors() override {}
  void orderProtectedWindowsFront() override {}
  void closeProtectedWindows() override {}
  void closeCardWindows(const std::set<std::string>&) override {}
  bool presentCard(const Json&, std::optional<SecretBytes>, bool,
                   std::optional<ProtectedReadSessions::Entry>) override {
    return false;
  }
  std::vector<std::string> clearPendingFiles() override;

private:
  CardsKit& kit_;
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

class CardsKit {
public:
  // Opens a store on `document`; `host` answers the cards' Host.
  CardsKit(const Json& document, CardsController::Host& host);
  ~CardsKit();
  CardsKit(const CardsKit&) = delete;
  CardsKit& operator=(const CardsKit&) = delete;

  // The panel made and on screen, the application in front.
  void showPanel();
  const Json& document() const { return store.cards->state(); }

  FakePlatform fakes;
  Platform platform;
  StoreState store;
  BridgeRoutes routes;
  PublicationListeners listeners;
  int publications = 0; // what the listeners heard
  CardsKitPanelHost panelHost;
  PanelController panel;
  CardsKitReadHost readHost{*this};
  CardsKitProtectionHost protectionHost{*this};
  std::shared_ptr<AccessGate> accessGate;
  ReadAccess reads;
  ProtectionController protection;
  std::shared_ptr<int> lifetime = std::make_shared<int>(0);
  CardsKitFilesHost filesHost;
  FilesController files;
  CardsController cards;
};

} // namespace zindle::test
