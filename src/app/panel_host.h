// What the panel asks of the rest of the application, answered by the application.
#pragma once

#include "bridge/panel_controller.h"

namespace zindle {

// A forward declaration is enough, since only a reference is held here.
class AppDelegate;

// Keeps a plain reference, so the application must outlive this host.
class PanelHost final : public PanelController::Host {
public:
  explicit PanelHost(AppDelegate& app) : app_(app) {}

  // Takes the reply handler by value and moves it into the bridge reply, which lets only the first
  // answer through to it.
  void handleMessage(const std::string& method, const Json& payload, bool reveal,
                     ScriptReplyHandler replyHandler) override;
  bool terminationPending() const override;
  bool usesNativeCards() const override;
  void refreshNativeCards() override;
  void requestNativeCardsLayout() override;
  void installNativeCards() override;
  void installGlass(PanelWindow& window) override;
  void lockProtectedForHiding() override;
  void restoreWebAfterRemasking() override;
  void setOrbPending(bool pending) override;
  void positionBesideOrb() override;
  void setOrbExpanded(bool expanded) override;

private:
  AppDelegate& app_;
};

} // namespace zindle
