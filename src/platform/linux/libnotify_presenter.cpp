/*
 * Shows desktop notifications and routes their clicks and closings back by identifier. show reuses
 * the live notification of an identifier or makes a new one, and its callbacks reach the presenter
 * through a weak pointer to Shared, so they may arrive after the presenter is gone. The server
 * check runs in two asynchronous steps, bus then call, passing one ServerCheck along until answer
 * frees it.
 */
#include "platform/linux/libnotify_presenter.h"

#include <gio/gio.h>
#include <libnotify/notify.h>

namespace zindle {
namespace {

constexpr const char* kApplicationName = "Zindle";
constexpr const char* kSummary = "Zindle";
constexpr const char* kOpenActionLabel = "Zindle 열기";
constexpr const char* kMessageSound = "message-new-instant";
// Limits the call to the server only; connecting to the bus is not counted.
constexpr int kServerCheckMilliseconds = 3000;

using Shared = LibnotifyPresenter::Shared;

// What a notification's callbacks carry: the presenter, while it lives, and the
// identifier the notification was shown under.
struct Tag {
  std::weak_ptr<Shared> shared;
  std::string identifier;
};

// Owned by whichever asynchronous step is pending, and holds its own reference to the cancellable
// because the presenter may go first.
struct ServerCheck {
  std::weak_ptr<Shared> shared;
  std::function<void(bool)> completion;
  GObjectPtr<GCancellable> cancellable;
};

// Each path of a check ends here, where it is freed. Once the presenter is destroyed the
// completion is dropped, not called with false.
void answer(ServerCheck* check, bool available) {
  std::unique_ptr<ServerCheck> owned(check);
  if (!g_cancellable_is_cancelled(check->cancellable.get()) && !check->shared.expired())
    check->completion(available);
}

void serverAnswered(GObject* source, GAsyncResult* result, gpointer data) {
  GErrorOut error;
  GVariant* reply =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.receive());
  if (reply)
    g_variant_unref(reply);
  // Only whether a reply came matters. An error, a timeout or a reply of another type than four
  // strings means unavailable.
  answer(static_cast<ServerCheck*>(data), reply != nullptr);
}

void busFound(GObject*, GAsyncResult* result, gpointer data) {
  auto* check = static_cast<ServerCheck*>(data);
  GErrorOut error;
  GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, error.receive()));
  if (!bus)
    return answer(check, false);
  g_dbus_connection_call(bus.get(), "org.freedesktop.Notifications",
                         "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                         "GetServerInformation", nullptr, G_VARIANT_TYPE("(ssss)"),
                         G_DBUS_CALL_FLAGS_NONE, kServerCheckMilliseconds, check->cancellable.get(),
                         serverAnswered, check);
}

} // namespace

LibnotifyPresenter::LibnotifyPresenter(std::string identifier)
    : identifier_(std::move(identifier)), shared_(std::make_shared<Shared>(Shared{this})),
      cancellable_(g_cancellable_new()) {
  // libnotify is initialized once for the process, so a later presenter finds it done.
  if (!notify_is_initted())
    notify_init(kApplicationName);
}

LibnotifyPresenter::~LibnotifyPresenter() {
  // A callback that has locked Shared keeps it alive past this destructor, for example when a
  // click handler destroys the presenter; the null tells it so. Cancelling then ends a pending
  // server check.
  shared_->presenter = nullptr;
  g_cancellable_cancel(cancellable_.get());
}

void LibnotifyPresenter::checkServer(std::function<void(bool available)> completion) {
  if (!completion)
    return;
  auto* check = new ServerCheck{shared_, std::move(completion), retained(cancellable_.get())};
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), busFound, check);
}

void LibnotifyPresenter::setClickHandler(std::function<void(const std::string&)> handler) {
  clickHandler_ = std::move(handler);
}

void LibnotifyPresenter::clicked(const std::string& identifier) {
  if (clickHandler_)
    clickHandler_(identifier);
}

void LibnotifyPresenter::closed(const std::string& identifier, NotifyNotification* notification) {
  const auto it = shown_.find(identifier);
  // The pointer is compared too, so a late "closed" from an older notification cannot drop a newer
  // one with the same identifier.
  if (it != shown_.end() && it->second.get() == notification)
    shown_.erase(it);
}

void LibnotifyPresenter::show(const std::string& identifier, const std::string& body, bool sound) {
  // Turns "a < b" into "a &lt; b".
  GCharPtr escaped(g_markup_escape_text(body.c_str(), -1));
  const char* icon = identifier_.empty() ? nullptr : identifier_.c_str();
  NotifyNotification* notification = nullptr;
  if (const auto it = shown_.find(identifier); it != shown_.end()) {
    notification = it->second.get();
    notify_notification_update(notification, kSummary, escaped.get(), icon);
    // Hints and actions stay on a reused notification: after one with sound, a silent one would
    // still carry "sound-name". Clearing the actions also frees the old action's Tag; the "closed"
    // handler stays connected.
    notify_notification_clear_hints(notification);
    notify_notification_clear_actions(notification);
  } else {
    notification = notify_notification_new(kSummary, escaped.get(), icon);
    notify_notification_set_app_name(notification, kApplicationName);
    // The map holds the reference until the notification closes or the presenter goes.
    shown_[identifier].reset(notification);
    auto* tag = new Tag{shared_, identifier};
    g_signal_connect_data(
        notification, "closed", G_CALLBACK(+[](NotifyNotification* closedOne, gpointer data) {
          const auto* tag = static_cast<const Tag*>(data);
          if (const auto shared = tag->shared.lock(); shared && shared->presenter)
            shared->presenter->closed(tag->identifier, closedOne);
        }),
        tag, +[](gpointer data, GClosure*) { delete static_cast<Tag*>(data); }, G_CONNECT_DEFAULT);
  }
  if (icon)
    notify_notification_set_hint(notification, "desktop-entry", g_variant_new_string(icon));
  if (sound)
    notify_notification_set_hint(notification, "sound-name", g_variant_new_string(kMessageSound));
  else
    notify_notification_set_hint(notification, "suppress-sound", g_variant_new_boolean(TRUE));
  notify_notification_add_action(
      notification, "default", kOpenActionLabel,
      +[](NotifyNotification*, char* action, gpointer data) {
        const auto* tag = static_cast<const Tag*>(data);
        if (g_strcmp0(action, "default") != 0)
          return;
        // The identifier is copied because the click handler may call show for it again, which
        // clears the actions and frees this Tag during the call.
        if (const auto shared = tag->shared.lock(); shared && shared->presenter)
          shared->presenter->clicked(std::string(tag->identifier));
      },
      new Tag{shared_, identifier}, +[](gpointer data) { delete static_cast<Tag*>(data); });
  // A server that is missing or refuses leaves nothing to show; nothing is reported.
  GErrorOut ignored;
  notify_notification_show(notification, ignored.receive());
}

} // namespace zindle
