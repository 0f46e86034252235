// What Zindle does when the computer sleeps or wakes, the screen locks, or the
// session is switched away: everything protected is locked and clipboard capture
// pauses; a wake announces what fell due meanwhile. The platform's SystemEvents
// report to it from the launch on.
#pragma once

#include "platform/system_events.h"

namespace zindle {

class AppDelegate;

class SystemEventsHandler final : public SystemEventsDelegate {
public:
  explicit SystemEventsHandler(AppDelegate& app) : app_(app) {}

  void systemWillSleep() override;
  void systemDidWake() override;
  void screenLocked() override;
  void screenUnlocked() override;
  void sessionResignedActive() override;
  void sessionBecameActive() override;

private:
  void woke();
  void lockForSystem();

  AppDelegate& app_;
};

} // namespace zindle
