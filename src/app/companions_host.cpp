#include "app/companions_host.h"

#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "launcher/launcher_controller.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"

namespace zindle {

void CompanionsHost::jsEvent(std::string_view name, const Json& detail) {
  app_.panel().jsEvent(name, detail);
}

void CompanionsHost::publishState(bool replacingStore) {
  app_.panel().publishState(replacingStore);
}

void CompanionsHost::replyWithState(const ReplyCallback& reply) const {
  app_.panel().replyWithState(reply);
}

const PanelWindow* CompanionsHost::panel() const {
  return app_.panel().window();
}

bool CompanionsHost::pageLoadFailed() const {
  return app_.panel().loadFailed();
}

void CompanionsHost::showPanel() {
  app_.panel().showInfo();
}

void CompanionsHost::setLauncherPending() {
  app_.launcher().setPending(true);
}

bool CompanionsHost::ownsProtectedClipboard(long changeCount) const {
  return app_.readAccess().state().protectedClipboard.owns(changeCount);
}

bool CompanionsHost::readWindowAvailable() const {
  return app_.readAccess().readWindowAvailable();
}

void CompanionsHost::withProtectedKey(const std::string& reason, KeyCompletion completion) {
  app_.protection().withProtectedKey(reason, std::move(completion));
}

} // namespace zindle
