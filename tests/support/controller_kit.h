// What a controller needs to be made without the application: the platform's fakes,
// a store over an empty folder, empty routes and listeners, the observers of
// protection, and a real PanelController whose Host asks nothing further. A test
// makes the controller it checks, and its real collaborators, from these.
#pragma once

#include "bridge/dispatcher.h"
#include "bridge/panel_controller.h"
#include "bridge/publication.h"
#include "protection/protected_content_observer.h"
#include "protection/protection_platform.h"
#include "storage/store_state.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace zindle::test {

// The panel's calls that go up, answered as by an application with nothing else in it.
class IdlePanelHost final : public PanelController::Host {
public:
  ~IdlePanelHost() override;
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

struct ControllerKit {
  // The store is open and empty, or holds `document`; the panel is on screen with the
  // application in front.
  ControllerKit();
  explicit ControllerKit(const Json& document);
  ~ControllerKit();
  ControllerKit(const ControllerKit&) = delete;
  ControllerKit& operator=(const ControllerKit&) = delete;

  ProtectionPlatform protectionPlatform();
  CardStore& cards() { return *store.cards; }

  FakePlatform fakes;
  TempDir folder;
  StoreState store;
  BridgeRoutes routes;
  PublicationListeners listeners;
  ProtectedContentObservers observers;
  IdlePanelHost panelHost;
  PanelController panel;
};

} // namespace zindle::test
