// SystemEvents tells the application what happens to the computer and the user's
// session around it: going to sleep and waking, the screen locking and unlocking,
// and the session being switched away from and back. Each source is optional: one
// whose bus or service is missing reports nothing, and that is no failure. Sleep
// waits for the delegate: the computer does not go to sleep before
// systemWillSleep has returned. Reports arrive on the main thread.
#pragma once

#include <optional>

namespace zindle {

class SystemEventsDelegate {
public:
  virtual ~SystemEventsDelegate() = default;

  virtual void systemWillSleep() = 0;
  virtual void systemDidWake() = 0;
  // The screen locked, or the screen saver came on (which also stands for the
  // screens going to sleep, of which nothing else tells).
  virtual void screenLocked() = 0;
  virtual void screenUnlocked() = 0;
  // Another session took the seat, or ours got it back.
  virtual void sessionResignedActive() = 0;
  virtual void sessionBecameActive() = 0;
};

class SystemEvents {
public:
  virtual ~SystemEvents() = default;

  // Reports go to `delegate` from now on, until stop; it must outlive them.
  virtual void start(SystemEventsDelegate& delegate) = 0;
  virtual void stop() = 0;

  // The session as last seen: whether it has the seat and whether it is locked;
  // nothing where that is not known.
  virtual std::optional<bool> sessionActive() const = 0;
  virtual std::optional<bool> sessionLocked() const = 0;
};

} // namespace zindle
