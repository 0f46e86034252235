/*
 * Turns D-Bus news about sleep, the session and the screen lock into calls on a
 * SystemEventsDelegate. start() asks for both buses: the system bus leads to logind's sleep
 * signal, a delay inhibitor and the user's session, the session bus to the screen savers. Answers
 * and signals enter through the static functions of Calls, which find the object in their user
 * data. The first property and screen saver answers only fill active_, locked_ and screenSaver_;
 * later signals also tell the delegate. stop() undoes all this and has to run before the object
 * goes, since the callbacks hold a bare pointer to it.
 */
#include "platform/linux/dbus_system_events.h"

#include "platform/linux/glib_ptr.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdlib>

namespace zindle {
namespace {

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kInhibitWho = "Zindle";
constexpr const char* kInhibitWhy = "보호된 내용을 잠근 뒤 잠자기에 들어갑니다.";

// Answers to calls and bus requests may come after stop() or the object's end;
// stop() cancels them, and a cancelled answer never touches the object.
bool cancelled(const GErrorOut& error) {
  return error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

} // namespace

// Callbacks in the C form GIO wants, nested so that they can reach the private members. Those that
// finish a call test for cancellation before they use `data`, because after a cancel the object
// may be gone.
struct DBusSystemEvents::Calls {
  static void systemBus(GObject*, GAsyncResult* result, gpointer data) {
    GErrorOut error;
    GDBusConnection* connection = g_bus_get_finish(result, error.receive());
    if (cancelled(error))
      return;
    static_cast<DBusSystemEvents*>(data)->systemBusReady(connection);
  }

  static void sessionBus(GObject*, GAsyncResult* result, gpointer data) {
    GErrorOut error;
    GDBusConnection* connection = g_bus_get_finish(result, error.receive());
    if (cancelled(error))
      return;
    static_cast<DBusSystemEvents*>(data)->sessionBusReady(connection);
  }

  static void inhibited(GObject* source, GAsyncResult* result, gpointer data) {
    GErrorOut error;
    GUnixFDList* list = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_finish(
        G_DBUS_CONNECTION(source), &list, result, error.receive());
    GObjectPtr<GUnixFDList> fds(list);
    if (cancelled(error))
      return;
    auto* self = static_cast<DBusSystemEvents*>(data);
    // Cleared before the reply is looked at, so a failed request does not keep takeInhibitor from
    // asking again after the next wake.
    self->inhibitorRequested_ = false;
    if (!reply)
      return;
    gint32 index = -1;
    // The reply carries only an index; the descriptor itself travels in the list beside the
    // message.
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    if (!fds)
      return;
    // This returns a duplicate that the object now owns. The list closes its own copy when `fds`
    // goes, so inhibitor_ is then the one descriptor here that keeps the delay in force.
    const int fd = g_unix_fd_list_get(fds.get(), index, nullptr);
    if (fd < 0)
      return;
    if (self->inhibitor_ >= 0)
      close(self->inhibitor_);
    self->inhibitor_ = fd;
  }

  static void gotSession(GObject* source, GAsyncResult* result, gpointer data) {
    GErrorOut error;
    GVariant* reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.receive());
    if (cancelled(error) || !reply)
      return;
    const gchar* path = nullptr;
    // `path` points into the reply, so the reply is released only after sessionFound has copied
    // the path.
    g_variant_get(reply, "(&o)", &path);
    static_cast<DBusSystemEvents*>(data)->sessionFound(path);
    g_variant_unref(reply);
  }

  static void gotProperties(GObject* source, GAsyncResult* result, gpointer data) {
    GErrorOut error;
    GVariant* reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.receive());
    if (cancelled(error) || !reply)
      return;
    GVariant* properties = g_variant_get_child_value(reply, 0);
    // This is the state at the start, not a change, so it is stored without telling the delegate.
    static_cast<DBusSystemEvents*>(data)->sessionProperties(properties, false);
    g_variant_unref(properties);
    g_variant_unref(reply);
  }

  static void prepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar*, GVariant* parameters, gpointer data) {
    // A subscription does not check the types of a signal's arguments, and g_variant_get needs a
    // matching format, so other shapes are dropped here.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
      return;
    auto* self = static_cast<DBusSystemEvents*>(data);
    gboolean sleeping = FALSE;
    g_variant_get(parameters, "(b)", &sleeping);
    if (sleeping) {
      if (self->delegate_)
        self->delegate_->systemWillSleep();
      // Only now may the computer go to sleep.
      self->releaseInhibitor();
      return;
    }
    // The previous inhibitor was given up to let the computer sleep; without a new one the next
    // sleep would not wait for the delegate.
    self->takeInhibitor();
    if (self->delegate_)
      self->delegate_->systemDidWake();
  }

  // Passes logind's Lock and Unlock straight on and leaves locked_ alone, which follows
  // LockedHint. One lock can therefore reach the delegate more than once, by this signal, by
  // LockedHint and by a screen saver.
  static void sessionSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* signal, GVariant*, gpointer data) {
    auto* self = static_cast<DBusSystemEvents*>(data);
    if (!self->delegate_)
      return;
    if (g_strcmp0(signal, "Lock") == 0)
      self->delegate_->screenLocked();
    else if (g_strcmp0(signal, "Unlock") == 0)
      self->delegate_->screenUnlocked();
  }

  static void propertiesChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)")))
      return;
    const gchar* interface = nullptr;
    GVariant* changed = nullptr;
    // `interface` is borrowed from the parameters, while `changed` is a new reference that has to
    // be released. The null skips the list of invalidated names.
    g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
    if (g_strcmp0(interface, kSession) == 0)
      static_cast<DBusSystemEvents*>(data)->sessionProperties(changed, true);
    g_variant_unref(changed);
  }

  static void screenSaver(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
      return;
    gboolean active = FALSE;
    g_variant_get(parameters, "(b)", &active);
    static_cast<DBusSystemEvents*>(data)->screenSaverActive(active != FALSE, true);
  }

  static void gotScreenSaver(GObject* source, GAsyncResult* result, gpointer data) {
    GErrorOut error;
    GVariant* reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.receive());
    if (cancelled(error) || !reply)
      return;
    gboolean active = FALSE;
    g_variant_get(reply, "(b)", &active);
    g_variant_unref(reply);
    static_cast<DBusSystemEvents*>(data)->screenSaverActive(active != FALSE, false);
  }
};

DBusSystemEvents::~DBusSystemEvents() {
  stop();
}

// Starting again begins afresh, since stop() clears what an earlier start left. The delegate is
// kept as a plain pointer and must live until stop().
void DBusSystemEvents::start(SystemEventsDelegate& delegate) {
  stop();
  delegate_ = &delegate;
  cancellable_ = g_cancellable_new();
  g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_, Calls::systemBus, this);
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_, Calls::sessionBus, this);
}

void DBusSystemEvents::stop() {
  delegate_ = nullptr;
  if (cancellable_) {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    cancellable_ = nullptr;
  }
  // The subscriptions hold plain connection pointers, so they are removed before the references to
  // system_ and session_ are dropped.
  for (const auto& [connection, id] : subscriptions_)
    g_dbus_connection_signal_unsubscribe(connection, id);
  subscriptions_.clear();
  releaseInhibitor();
  inhibitorRequested_ = false;
  if (system_)
    g_object_unref(system_);
  if (session_)
    g_object_unref(session_);
  system_ = nullptr;
  session_ = nullptr;
  sessionPath_.clear();
  // Back to unknown, so sessionLocked() answers nothing until a new start has learned the state.
  active_.reset();
  locked_.reset();
  screenSaver_.reset();
}

void DBusSystemEvents::systemBusReady(GDBusConnection* connection) {
  if (!connection)
    return;
  // g_bus_get_finish handed over a reference, which stop() releases.
  system_ = connection;
  subscriptions_.emplace_back(
      system_, g_dbus_connection_signal_subscribe(system_, kLogin, kManager, "PrepareForSleep",
                                                  kLoginPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                  Calls::prepareForSleep, this, nullptr));
  takeInhibitor();
  // With XDG_SESSION_ID unset or empty, "auto" leaves it to logind to pick the session. The answer
  // goes on to sessionFound.
  const char* id = std::getenv("XDG_SESSION_ID");
  g_dbus_connection_call(system_, kLogin, kLoginPath, kManager, "GetSession",
                         g_variant_new("(s)", id && *id ? id : "auto"), G_VARIANT_TYPE("(o)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_, Calls::gotSession,
                         this);
}

void DBusSystemEvents::sessionBusReady(GDBusConnection* connection) {
  if (!connection)
    return;
  session_ = connection;
  // Either screen saver may be the one in charge; any object path of theirs counts.
  for (const char* name : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"})
    subscriptions_.emplace_back(
        session_, g_dbus_connection_signal_subscribe(session_, name, name, "ActiveChanged", nullptr,
                                                     nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                     Calls::screenSaver, this, nullptr));
  const std::pair<const char*, const char*> savers[] = {
      {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
      {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"}};
  // Both are asked without being started; one that is not running answers with an error, which
  // gotScreenSaver drops.
  for (const auto& [name, path] : savers)
    g_dbus_connection_call(session_, name, path, name, "GetActive", nullptr, G_VARIANT_TYPE("(b)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_, Calls::gotScreenSaver,
                           this);
}

// Asks logind for a "delay" lock, which holds sleep back for a limited time while its descriptor
// is open. Does nothing when one is held or already asked for, so at most one request is under
// way.
void DBusSystemEvents::takeInhibitor() {
  if (!system_ || inhibitor_ >= 0 || inhibitorRequested_)
    return;
  inhibitorRequested_ = true;
  g_dbus_connection_call_with_unix_fd_list(
      system_, kLogin, kLoginPath, kManager, "Inhibit",
      g_variant_new("(ssss)", "sleep", kInhibitWho, kInhibitWhy, "delay"), G_VARIANT_TYPE("(h)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, cancellable_, Calls::inhibited, this);
}

// Closing the descriptor is what ends the delay. The -1 makes a second call harmless and lets
// takeInhibitor ask again.
void DBusSystemEvents::releaseInhibitor() {
  if (inhibitor_ < 0)
    return;
  close(inhibitor_);
  inhibitor_ = -1;
}

void DBusSystemEvents::sessionFound(const std::string& path) {
  if (!system_ || path.empty())
    return;
  sessionPath_ = path;
  for (const char* signal : {"Lock", "Unlock"})
    subscriptions_.emplace_back(
        system_, g_dbus_connection_signal_subscribe(system_, kLogin, kSession, signal, path.c_str(),
                                                    nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                    Calls::sessionSignal, this, nullptr));
  subscriptions_.emplace_back(
      system_, g_dbus_connection_signal_subscribe(system_, kLogin, kProperties, "PropertiesChanged",
                                                  path.c_str(), kSession, G_DBUS_SIGNAL_FLAGS_NONE,
                                                  Calls::propertiesChanged, this, nullptr));
  // Asked after subscribing, so a change made between the two steps is not missed.
  g_dbus_connection_call(system_, kLogin, path.c_str(), kProperties, "GetAll",
                         g_variant_new("(s)", kSession), G_VARIANT_TYPE("(a{sv})"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_, Calls::gotProperties,
                         this);
}

// Takes in the properties that are present and keeps the earlier value of those that are not, as a
// change signal names only some of them.
void DBusSystemEvents::sessionProperties(GVariant* properties, bool report) {
  gboolean value = FALSE;
  if (g_variant_lookup(properties, "Active", "b", &value)) {
    // An unknown earlier state is taken as the opposite of the new one, so the first reported
    // value counts as a change: with active_ empty and Active true, `was` is false and
    // sessionBecameActive is called. A repeated value tells nothing.
    const bool was = active_.value_or(!value);
    active_ = value != FALSE;
    if (report && delegate_ && was != *active_) {
      if (*active_)
        delegate_->sessionBecameActive();
      else
        delegate_->sessionResignedActive();
    }
  }
  if (g_variant_lookup(properties, "LockedHint", "b", &value)) {
    const bool was = locked_.value_or(!value);
    locked_ = value != FALSE;
    if (report && delegate_ && was != *locked_) {
      if (*locked_)
        delegate_->screenLocked();
      else
        delegate_->screenUnlocked();
    }
  }
}

} // namespace zindle

namespace zindle {

// Either source saying locked is enough. One known to be unlocked and the other unknown gives
// false; nothing is returned only while both are unknown.
std::optional<bool> DBusSystemEvents::sessionLocked() const {
  if (locked_.value_or(false) || screenSaver_.value_or(false))
    return true;
  if (locked_ || screenSaver_)
    return false;
  return std::nullopt;
}

void DBusSystemEvents::screenSaverActive(bool active, bool report) {
  // At the start either screen saver being active counts; later the last word does.
  if (!report) {
    // The two answers come in either order: true and then false stays true, so an idle screen
    // saver cannot hide the active one.
    screenSaver_ = screenSaver_.value_or(false) || active;
    return;
  }
  screenSaver_ = active;
  if (!delegate_)
    return;
  if (active)
    delegate_->screenLocked();
  else
    delegate_->screenUnlocked();
}

} // namespace zindle
