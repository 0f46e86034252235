/*
 * Forwards the updater's questions and notices to the objects reached through AppDelegate: the
 * quit handshake, the shell's termination flags, the panel and the launcher. Nothing is cached
 * here, so each answer reflects the state at the moment of the call.
 */
#include "app/update_host.h"

#include "app/app_delegate.h"
#include "app/quit_handshake.h"
#include "bridge/panel_controller.h"
#include "launcher/launcher_controller.h"
#include "update/update_service.h"

namespace zindle {

void UpdateHost::checkUpdateSafety(bool reservingQuit, std::function<void(bool safe)> completion) {
  app_.quitHandshake().checkUpdateSafety(reservingQuit, std::move(completion));
}

bool UpdateHost::nativeUpdateBusy() const {
  return app_.quitHandshake().nativeUpdateBusy();
}

bool UpdateHost::updateTerminationChecking() const {
  return app_.shell().updateTerminationChecking;
}

bool UpdateHost::terminationPending() const {
  return app_.shell().terminationPending;
}

void UpdateHost::updateNotice(std::string_view text) {
  app_.panel().jsEvent("quovin-notice", std::string(text));
}

void UpdateHost::setPanelFloating(bool floating) {
  if (PanelWindow* window = app_.panel().window())
    window->setFloating(floating);
}

// The status item may be absent and is then skipped; the launcher gets the same menu state either
// way.
void UpdateHost::statusMenuChanged() {
  const auto& shell = app_.shell();
  if (shell.status)
    shell.status->update(shell.statusMenu);
  app_.launcher().statusMenuChanged(shell.statusMenu);
}

} // namespace zindle
