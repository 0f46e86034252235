// What the controller does when the computer sleeps or wakes, the screen locks, or
// the session is switched away: everything protected is locked and clipboard
// capture pauses; a wake announces what fell due meanwhile.
#include "app/app_delegate.h"

namespace zindle {

void AppDelegate::woke() {
  // What fell due during sleep is announced first. Read leases whose time ran out
  // while asleep end (the sleep itself may have gone unreported).
  companions_->checkDue();
  readAccess_->revokeReadSessions(readAccess_->readSessions().expire());

  // Sleep paused clipboard capture; a wake says nothing of a lock. When the session
  // is known to be ours and not locked, capture resumes; otherwise the unlock or
  // the switch back resumes it.
  const auto active = platform_.systemEvents.sessionActive();
  const auto locked = platform_.systemEvents.sessionLocked();
  if (active.value_or(false) && !locked.value_or(true))
    companions_->resumeClipboardCapture();
  panel_->plainEvent("quovin-resume");
}

void AppDelegate::lockForSystem() {
  companions_->state().clipboardSystemSuspended = true;
  companions_->configureClipboardCapture();
  protection_->lockProtected(ProtectionController::ProtectedLockReason::system);
}

void AppDelegate::systemWillSleep() {
  lockForSystem();
}

void AppDelegate::systemDidWake() {
  woke();
}

void AppDelegate::screenLocked() {
  lockForSystem();
}

void AppDelegate::screenUnlocked() {
  companions_->resumeClipboardCapture();
}

void AppDelegate::sessionResignedActive() {
  lockForSystem();
}

void AppDelegate::sessionBecameActive() {
  companions_->resumeClipboardCapture();
}

} // namespace zindle
