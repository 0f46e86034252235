#include "app/system_events.h"

#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "companions/companions_controller.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"

namespace zindle {

void SystemEventsHandler::woke() {
  CompanionsController& companions = app_.companionsController();
  ReadAccess& readAccess = app_.readAccess();
  // What fell due during sleep is announced first. Read leases whose time ran out
  // while asleep end (the sleep itself may have gone unreported).
  companions.checkDue();
  readAccess.revokeReadSessions(readAccess.readSessions().expire());

  // Sleep paused clipboard capture; a wake says nothing of a lock. When the session
  // is known to be ours and not locked, capture resumes; otherwise the unlock or
  // the switch back resumes it.
  SystemEvents& events = app_.platform().systemEvents;
  const auto active = events.sessionActive();
  const auto locked = events.sessionLocked();
  if (active.value_or(false) && !locked.value_or(true))
    companions.resumeClipboardCapture();
  app_.panel().plainEvent("quovin-resume");
}

void SystemEventsHandler::lockForSystem() {
  app_.companionsController().suspendClipboardCapture();
  app_.protection().lockProtected(ProtectionController::ProtectedLockReason::system);
}

void SystemEventsHandler::systemWillSleep() {
  lockForSystem();
}

void SystemEventsHandler::systemDidWake() {
  woke();
}

void SystemEventsHandler::screenLocked() {
  lockForSystem();
}

void SystemEventsHandler::screenUnlocked() {
  app_.companionsController().resumeClipboardCapture();
}

void SystemEventsHandler::sessionResignedActive() {
  lockForSystem();
}

void SystemEventsHandler::sessionBecameActive() {
  app_.companionsController().resumeClipboardCapture();
}

} // namespace zindle
