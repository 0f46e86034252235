// What the protection controllers ask of the rest of the application, answered by
// the application controller.
#pragma once

#include "protection/protection_controller.h"
#include "protection/read_access.h"

namespace zindle {

class AppDelegate;

class ProtectionHost final : public ProtectionController::Host, public ReadAccess::Host {
public:
  explicit ProtectionHost(AppDelegate& app) : app_(app) {}

  // Both controllers.
  PanelWindow* panelWindow() override;
  void publishState(bool replacingStore) override;
  void jsEvent(std::string_view name, const Json& detail) override;

  // ProtectionController::Host
  bool terminationPending() const override;
  void plainEvent(std::string_view name) override;
  void errorAlert(const std::string& text) override;

  // ReadAccess::Host
  WebView* webView() override;
  void withProtectedKey(const std::string& reason, KeyCompletion completion) override;
  bool authenticating() const override;

private:
  AppDelegate& app_;
};

} // namespace zindle
