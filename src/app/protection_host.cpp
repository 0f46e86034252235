#include "app/protection_host.h"

#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "protection/protection_controller.h"

namespace zindle {

PanelWindow* ProtectionHost::panelWindow() {
  return app_.panel().window();
}

void ProtectionHost::publishState(bool replacingStore) {
  app_.panel().publishState(replacingStore);
}

void ProtectionHost::jsEvent(std::string_view name, const Json& detail) {
  app_.panel().jsEvent(name, detail);
}

bool ProtectionHost::terminationPending() const {
  return app_.shell().terminationPending;
}

void ProtectionHost::plainEvent(std::string_view name) {
  app_.panel().plainEvent(name);
}

void ProtectionHost::errorAlert(const std::string& text) {
  app_.errorAlert(text);
}

WebView* ProtectionHost::webView() {
  return app_.panel().web();
}

void ProtectionHost::withProtectedKey(const std::string& reason, KeyCompletion completion) {
  app_.protection().withProtectedKey(reason, std::move(completion));
}

bool ProtectionHost::authenticating() const {
  return app_.protection().authenticating();
}

} // namespace zindle
