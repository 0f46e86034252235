// System events over D-Bus. On the system bus, logind's PrepareForSleep tells of
// sleep and wake; a "delay" sleep inhibitor, taken at the start and again after each
// wake, holds the sleep until the delegate has heard of it. Our session (the one
// $XDG_SESSION_ID names, else logind's "auto") tells of Lock and Unlock and of
// changes to its Active and LockedHint. On the session bus, ActiveChanged of
// org.freedesktop.ScreenSaver and org.gnome.ScreenSaver tells of the screen saver,
// whose state at the start GetActive gives; the session counts as locked while
// LockedHint or the screen saver says so. A missing bus or service simply reports
// nothing.
#pragma once

#include "platform/system_events.h"

#include <string>
#include <utility>
#include <vector>

typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace zindle {

class DBusSystemEvents final : public SystemEvents {
public:
  DBusSystemEvents() = default;
  ~DBusSystemEvents() override;
  DBusSystemEvents(const DBusSystemEvents&) = delete;
  DBusSystemEvents& operator=(const DBusSystemEvents&) = delete;

  void start(SystemEventsDelegate& delegate) override;
  void stop() override;
  std::optional<bool> sessionActive() const override { return active_; }
  std::optional<bool> sessionLocked() const override;

  // Whether a sleep inhibitor is held now.
  bool holdsInhibitor() const { return inhibitor_ >= 0; }

  struct Calls;

private:
  void systemBusReady(GDBusConnection* connection);
  void sessionBusReady(GDBusConnection* connection);
  void takeInhibitor();
  void releaseInhibitor();
  void sessionFound(const std::string& path);
  void sessionProperties(GVariant* properties, bool report);
  void screenSaverActive(bool active, bool report);

  SystemEventsDelegate* delegate_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  GDBusConnection* system_ = nullptr;
  GDBusConnection* session_ = nullptr;
  std::vector<std::pair<GDBusConnection*, unsigned>> subscriptions_;
  int inhibitor_ = -1;
  bool inhibitorRequested_ = false;
  std::string sessionPath_;
  std::optional<bool> active_;
  std::optional<bool> locked_;
  std::optional<bool> screenSaver_; // active, as last heard
};

} // namespace zindle
