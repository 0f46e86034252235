/*
 * Forwards the panel's requests to the controllers that handle them, looking each one up through
 * app_ on every call and keeping no state of its own. Only handleMessage adds a step, wrapping the
 * page's reply handler before the command is routed.
 */
#include "app/panel_host.h"

#include "app/app_delegate.h"
#include "app/message_bridge.h"
#include "cardlist/native_cards_controller.h"
#include "launcher/launcher_controller.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"

namespace zindle {

void PanelHost::handleMessage(const std::string& method, const Json& payload, bool reveal,
                              ScriptReplyHandler replyHandler) {
  // The reply holds the application weakly, so an unanswered command does not keep it alive.
  // `reveal` goes into the reply instead of handleCommand, because it is checked when the answer
  // arrives: by then the native list may have replaced the page's.
  app_.handleCommand(method, payload,
                     makeBridgeReply(app_.weakSelf(), reveal, std::move(replyHandler)));
}

bool PanelHost::terminationPending() const {
  return app_.shell().terminationPending;
}

bool PanelHost::usesNativeCards() const {
  return app_.nativeCardsController().usesNativeCards();
}

void PanelHost::refreshNativeCards() {
  app_.nativeCardsController().refreshNativeCards();
}

void PanelHost::requestNativeCardsLayout() {
  app_.nativeCardsController().requestNativeCardsLayout();
}

void PanelHost::installNativeCards() {
  app_.nativeCardsController().installNativeCards();
}

void PanelHost::installGlass(PanelWindow& window) {
  app_.launcher().installGlass(window);
}

void PanelHost::lockProtectedForHiding() {
  app_.protection().lockProtected(ProtectionController::ProtectedLockReason::hidden);
}

void PanelHost::restoreWebAfterRemasking() {
  app_.readAccess().restoreWebAfterRemasking();
}

void PanelHost::setOrbPending(bool pending) {
  app_.launcher().setPending(pending);
}

void PanelHost::positionBesideOrb() {
  app_.launcher().positionBesideOrb();
}

void PanelHost::setOrbExpanded(bool expanded) {
  app_.launcher().setExpanded(expanded);
}

} // namespace zindle
