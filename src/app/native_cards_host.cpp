/*
 * Answers whether the application is quitting from two shell flags and the updater, which may be
 * null and is tested first. Saved preferences update the launcher theme before the calendar is
 * scheduled.
 */
#include "app/native_cards_host.h"

#include "app/app_delegate.h"
#include "companions/companions_controller.h"
#include "launcher/launcher_controller.h"
#include "update/update_service.h"

namespace zindle {

bool NativeCardsHost::quitting() const {
  const AppDelegate::ShellState& shell = app_.shell();
  const ZindleUpdater* updater = app_.updateService().state().updater.get();
  return shell.terminationPending || shell.updateTerminationChecking ||
         (updater && updater->committingInstallation());
}

void NativeCardsHost::preferencesSaved() {
  app_.launcher().updateOrbTheme();
  app_.companionsController().scheduleCalendar();
}

} // namespace zindle
