/*
 * Reads and adds secrets, found by service and account, in the desktop's Secret Service through
 * libsecret. Each read or add creates one Deadline, whose cancellable goes into its libsecret
 * calls and which lists itself in SecretCalls, so that cancelPendingCalls() can end it from
 * another thread. Steps that may prompt the user run through PromptingCall on a private main
 * context; the others use the blocking forms. Failures become keychain status codes, mostly in
 * statusOf(), which needs the Deadline to tell a timeout from a quit. Searches sort the oldest
 * item first, and both reading and adding rely on that order.
 */
#include "platform/linux/secret_keychain.h"

#include "platform/linux/glib_ptr.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zindle {
namespace {

namespace status = keychain_status;

// libsecret keeps the pointer-based schema for the whole call, hence the static. With
// SECRET_SCHEMA_NONE the schema name is matched too, so changing the name or an attribute would
// make items already stored impossible to find. The null name ends the attribute list.
const SecretSchema* keySchema() {
  static const SecretSchema schema = {"local.tindlebox.Key",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// Cancels a GCancellable when the time is up, so a blocking libsecret call (or a
// prompt nobody answers) cannot hang the caller. It can also be ended early, from any
// thread, for a quit.
class Deadline {
public:
  Deadline(std::chrono::milliseconds timeout, SecretCalls& calls);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  GCancellable* cancellable() const { return cancellable_.get(); }
  // True after a timeout and after a quit alike; code that must tell them apart asks
  // endedForQuit() as well.
  bool expired() const { return g_cancellable_is_cancelled(cancellable_.get()); }
  bool endedForQuit() const { return endedForQuit_; }
  void endForQuit() {
    // Set before the cancel, so a thread that wakes from the cancellation already sees the reason
    // for it.
    endedForQuit_ = true;
    g_cancellable_cancel(cancellable_.get());
  }

private:
  // Not owned: the SecretCalls must outlive each Deadline that refers to it.
  SecretCalls& calls_;
  GObjectPtr<GCancellable> cancellable_;
  // Atomic because the quitting thread writes it while the calling thread reads it.
  std::atomic<bool> endedForQuit_ = false;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread watchdog_;
};

} // namespace

// The calls in progress of one keychain.
class SecretCalls {
public:
  void add(Deadline* call) {
    std::lock_guard lock(mutex_);
    // Borrowed pointers: a Deadline adds itself when built and removes itself at the start of its
    // destruction.
    calls_.push_back(call);
  }
  void remove(Deadline* call) {
    std::lock_guard lock(mutex_);
    std::erase(calls_, call);
  }
  // Under the lock, so that no call ends while it is being cancelled.
  void endAllForQuit() {
    std::lock_guard lock(mutex_);
    for (Deadline* call : calls_)
      call->endForQuit();
  }

private:
  std::mutex mutex_;
  std::vector<Deadline*> calls_;
};

namespace {

Deadline::Deadline(std::chrono::milliseconds timeout, SecretCalls& calls)
    : calls_(calls), cancellable_(g_cancellable_new()) {
  GCancellable* cancellable = cancellable_.get();
  // The clock starts here and covers the whole operation, not each call: with 30 seconds in all, a
  // connection that takes 10 leaves 20 for the search and the rest. The thread is started in the
  // body, when the members it uses have been initialized.
  watchdog_ = std::thread([this, timeout, cancellable] {
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wakeups and a notification sent before the wait began.
    // The result is false only when the time ran out with `done_` still unset.
    if (!done_cv_.wait_for(lock, timeout, [this] { return done_; }))
      g_cancellable_cancel(cancellable);
  });
  calls_.add(this);
}

Deadline::~Deadline() {
  // Must come first: it waits for a running endAllForQuit() and keeps later ones from reaching an
  // object that is being destroyed.
  calls_.remove(this);
  {
    std::lock_guard lock(mutex_);
    // Changed under the mutex so that the watchdog cannot miss it between testing `done_` and
    // going to sleep; it would then sleep for the full timeout and hold up the join.
    done_ = true;
  }
  done_cv_.notify_all();
  // Destroying a thread that is still joinable terminates the process, and the watchdog uses this
  // object's members until it ends.
  watchdog_.join();
}

// Runs one asynchronous libsecret call that may show a prompt (unlocking, making a
// keyring) on a private main context, until it completes or the deadline passes.
// The synchronous forms are not used for these: when a prompt is cancelled they can
// wait for an answer that never comes. An abandoned call keeps only its small
// completion record alive.
struct PendingCall {
  GAsyncResult* result = nullptr;
  ~PendingCall() {
    if (result)
      g_object_unref(result);
  }
};

class PromptingCall {
public:
  explicit PromptingCall(const Deadline& deadline)
      : deadline_(deadline), context_(g_main_context_new()) {
    // Asynchronous calls deliver their completion to the context that was the thread's default
    // when they started. The object must therefore exist before the call is started, and be
    // destroyed on the same thread.
    g_main_context_push_thread_default(context_);
  }
  ~PromptingCall() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  PromptingCall(const PromptingCall&) = delete;
  PromptingCall& operator=(const PromptingCall&) = delete;

  GAsyncReadyCallback callback() const { return &PromptingCall::done; }
  // Gives the callback its own share of the record, so a completion that comes after this object
  // is gone still writes to live memory. done() deletes the holder, so each one serves a single
  // call.
  gpointer userData() { return new std::shared_ptr<PendingCall>(pending_); }

  // The result, or nothing when the deadline passed first. A call ended for a quit
  // gets a shorter moment to finish: the process is about to end.
  GAsyncResult* wait(std::chrono::milliseconds grace = std::chrono::seconds(1),
                     std::chrono::milliseconds quitGrace = std::chrono::milliseconds(100)) {
    bool timedOut = false;
    GSource* timer = nullptr;
    while (!pending_->result) {
      // The timer is created once, so the grace period is not started again on later rounds. With
      // the defaults, the wait ends about 1.1 seconds after a timeout at the latest: up to 100 ms
      // to notice it and 1 second of grace. After a quit it is about 0.2 seconds.
      if (deadline_.expired() && !timer) {
        // The call was cancelled; give it a moment to finish, then abandon it.
        const auto moment = deadline_.endedForQuit() ? quitGrace : grace;
        timer = g_timeout_source_new(static_cast<guint>(moment.count()));
        g_source_set_callback(
            timer,
            [](gpointer flag) -> gboolean {
              *static_cast<bool*>(flag) = true;
              return G_SOURCE_REMOVE;
            },
            &timedOut, nullptr);
        g_source_attach(timer, context_);
      }
      if (timedOut)
        break;
      // Wake at least every 100 ms to notice the deadline.
      GSource* tick = g_timeout_source_new(100);
      g_source_set_callback(
          tick, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
      g_source_attach(tick, context_);
      g_main_context_iteration(context_, TRUE);
      g_source_destroy(tick);
      g_source_unref(tick);
    }
    // The timer's callback writes to the local `timedOut`, so the timer must not outlive this
    // function.
    if (timer) {
      g_source_destroy(timer);
      g_source_unref(timer);
    }
    // Borrowed: the record owns the result, so it must be used while this PromptingCall exists.
    return pending_->result;
  }

private:
  // Runs inside wait(), when the context is iterated. The result is referenced because GLib
  // promises it only for the length of the callback.
  static void done(GObject*, GAsyncResult* result, gpointer data) {
    auto* holder = static_cast<std::shared_ptr<PendingCall>*>(data);
    (*holder)->result = G_ASYNC_RESULT(g_object_ref(result));
    delete holder;
  }

  const Deadline& deadline_;
  GMainContext* context_;
  std::shared_ptr<PendingCall> pending_ = std::make_shared<PendingCall>();
};

// The order matters. A timeout also surfaces as G_IO_ERROR_CANCELLED, so the deadline is tested
// before that error; otherwise running out of time would be reported as the user's own cancel. A
// quit outranks everything, even a missing error.
int statusOf(const GError* error, const Deadline& deadline) {
  if (deadline.endedForQuit())
    return status::userCanceled;
  if (!error)
    return status::internalError;
  if (deadline.expired())
    return status::interactionNotAllowed;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    return status::userCanceled;
  // Errors from the bus or from the far side of it mean that the service could not be reached or
  // used.
  if (error->domain == G_DBUS_ERROR || g_dbus_error_is_remote_error(error) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_DBUS_ERROR))
    return status::notAvailable;
  if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
    return status::interactionNotAllowed;
  return status::internalError;
}

GHashTablePtr attributesFor(const std::string& service, const std::string& account) {
  // The table neither copies nor frees its strings: both arguments must outlive it. The casts only
  // satisfy GLib's signature.
  GHashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                      const_cast<char*>(service.c_str()));
  g_hash_table_insert(attributes.get(), const_cast<char*>("account"),
                      const_cast<char*>(account.c_str()));
  return attributes;
}

struct Service {
  GObjectPtr<SecretService> service;
  int status = status::success;
};

Service connect(const Deadline& deadline, SecretServiceFlags flags) {
  GErrorOut error;
  Service result;
  // The flags decide what is prepared in advance: both callers ask for a session, which carrying
  // secrets requires, and adding also loads the collections.
  result.service.reset(secret_service_get_sync(flags, deadline.cancellable(), error.receive()));
  if (!result.service)
    result.status = statusOf(error.get(), deadline);
  return result;
}

struct Search {
  // The pointers refer to the GObjects, not to the list nodes, so they stay valid when a Search is
  // moved, as long as `list` moves with them.
  std::vector<SecretItem*> items; // borrowed from `list`, oldest first
  GObjectListPtr list;
  int status = status::success;
};

// All items of (service, account), oldest first, so that every caller agrees on
// which one is the key when a race ever left two.
Search search(SecretService* service, const std::string& serviceName, const std::string& account,
              SecretSearchFlags flags, const Deadline& deadline) {
  Search result;
  GHashTablePtr attributes = attributesFor(serviceName, account);
  GErrorOut error;
  // Without SECRET_SEARCH_ALL libsecret returns a single match, and a duplicate would go
  // unnoticed.
  result.list.reset(
      secret_service_search_sync(service, keySchema(), attributes.get(),
                                 static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_ALL),
                                 deadline.cancellable(), error.receive()));
  // The error is tested, not the list: an empty GList is a null pointer and simply means that
  // nothing matched.
  if (error) {
    result.status = statusOf(error.get(), deadline);
    return result;
  }
  for (GList* node = result.list.get(); node; node = node->next)
    result.items.push_back(SECRET_ITEM(node->data));
  // Creation times are in whole seconds, so two racing items can tie; the object path then
  // decides. It is compared as text, so a path ending in 10 comes before one ending in 2, which is
  // fine because the order only has to be the same for everyone.
  std::stable_sort(result.items.begin(), result.items.end(), [](SecretItem* a, SecretItem* b) {
    const guint64 ca = secret_item_get_created(a), cb = secret_item_get_created(b);
    if (ca != cb)
      return ca < cb;
    return g_strcmp0(g_dbus_proxy_get_object_path(G_DBUS_PROXY(a)),
                     g_dbus_proxy_get_object_path(G_DBUS_PROXY(b))) < 0;
  });
  return result;
}

// Asks the Secret Service to unlock `object` (an item or a collection), which may
// prompt the user. Success only when it reports the object unlocked.
int unlock(SecretService* service, GDBusProxy* object, const Deadline& deadline) {
  // A list of one element built on the stack: data, next, previous.
  GList objects = {object, nullptr, nullptr};
  PromptingCall call(deadline);
  secret_service_unlock(service, &objects, deadline.cancellable(), call.callback(),
                        call.userData());
  GAsyncResult* result = call.wait();
  // An abandoned call has no GError, and statusOf() would turn that into an internal error, so the
  // two possible reasons are told apart here.
  if (!result)
    return deadline.endedForQuit() ? status::userCanceled : status::interactionNotAllowed;
  GErrorOut error;
  GList* unlocked = nullptr;
  secret_service_unlock_finish(service, result, &unlocked, error.receive());
  GObjectListPtr unlockedList(unlocked);
  if (error)
    return statusOf(error.get(), deadline);
  // No error but nothing unlocked means that the prompt was dismissed, unless the time ran out
  // while it was open.
  if (!unlockedList)
    return deadline.expired() && !deadline.endedForQuit() ? status::interactionNotAllowed
                                                          : status::userCanceled;
  return status::success;
}

// Returns the default collection unlocked, or null with the reason in `statusOut`. May prompt
// twice: once to create the keyring and once to unlock it.
GObjectPtr<SecretCollection> defaultCollection(SecretService* service, const Deadline& deadline,
                                               int& statusOut) {
  GErrorOut error;
  GObjectPtr<SecretCollection> collection(
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                       deadline.cancellable(), error.receive()));
  // Null without an error is a different case: the service answered, but no collection has the
  // default alias.
  if (error) {
    statusOut = statusOf(error.get(), deadline);
    return nullptr;
  }
  if (!collection) {
    // No default keyring yet: the Secret Service asks the user for a password.
    PromptingCall call(deadline);
    // Created under the default alias, so the lookup above finds it next time.
    secret_collection_create(service, "Login", SECRET_COLLECTION_DEFAULT,
                             SECRET_COLLECTION_CREATE_NONE, deadline.cancellable(), call.callback(),
                             call.userData());
    GAsyncResult* result = call.wait();
    if (!result) {
      statusOut = deadline.endedForQuit() ? status::userCanceled : status::interactionNotAllowed;
      return nullptr;
    }
    collection.reset(secret_collection_create_finish(result, error.receive()));
    if (!collection) {
      statusOut = statusOf(error.get(), deadline);
      return nullptr;
    }
  }
  // Applies to a found and to a new collection alike, because no item can be created in a locked
  // one.
  if (secret_collection_get_locked(collection.get())) {
    statusOut = unlock(service, G_DBUS_PROXY(collection.get()), deadline);
    if (statusOut != status::success)
      return nullptr;
  }
  statusOut = status::success;
  return collection;
}

struct GVariantUnref {
  void operator()(GVariant* value) const {
    if (value)
      g_variant_unref(value);
  }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

constexpr const char* kSecretServiceName = "org.freedesktop.secrets";
constexpr int kBusQuestionTimeoutMs = 1000;

// Puts a question to the bus daemon itself, so asking does not start the Secret Service. Any
// failure, including a reply of another type than `replyType`, gives null. A floating `arguments`
// is consumed by the call.
GVariantPtr askBus(GDBusConnection* bus, const char* method, GVariant* arguments,
                   const char* replyType) {
  return GVariantPtr(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
      arguments, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, kBusQuestionTimeoutMs, nullptr,
      nullptr));
}

} // namespace

bool SecretKeychain::serviceAvailable() {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus)
    return false;
  // The cheap question first: a service that is running needs no look through the list. If this
  // call fails, the second question is still asked.
  if (GVariantPtr owned =
          askBus(bus.get(), "NameHasOwner", g_variant_new("(s)", kSecretServiceName), "(b)")) {
    gboolean hasOwner = FALSE;
    g_variant_get(owned.get(), "(b)", &hasOwner);
    if (hasOwner)
      return true;
  }
  // A service that is not running still counts as available when the bus can start it on demand.
  // Each question can block for up to kBusQuestionTimeoutMs.
  GVariantPtr activatable = askBus(bus.get(), "ListActivatableNames", nullptr, "(as)");
  if (!activatable)
    return false;
  GVariantIter* names = nullptr;
  g_variant_get(activatable.get(), "(as)", &names);
  bool found = false;
  const gchar* name = nullptr;
  // "&s" lends a pointer into the reply instead of copying, so `name` is not freed and is valid
  // only while `activatable` lives.
  while (!found && g_variant_iter_next(names, "&s", &name))
    found = g_strcmp0(name, kSecretServiceName) == 0;
  g_variant_iter_free(names);
  return found;
}

SecretKeychain::SecretKeychain(std::chrono::milliseconds timeout)
    : timeout_(timeout), calls_(std::make_unique<SecretCalls>()) {}

// Running calls refer to `*calls_`, so none may be in progress when the keychain is destroyed.
SecretKeychain::~SecretKeychain() = default;

void SecretKeychain::cancelPendingCalls() {
  // Ends only the calls in progress at this moment; one that starts afterwards gets a fresh
  // Deadline and its full timeout.
  calls_->endAllForQuit();
}

KeychainRead SecretKeychain::copyItem(const std::string& serviceName, const std::string& account) {
  Deadline deadline(timeout_, *calls_);
  Service service = connect(deadline, SECRET_SERVICE_OPEN_SESSION);
  if (!service.service)
    return {service.status, std::nullopt};
  // SECRET_SEARCH_NONE neither unlocks items nor loads their secrets, so both are done below, and
  // for the oldest item only.
  Search found = search(service.service.get(), serviceName, account, SECRET_SEARCH_NONE, deadline);
  if (found.status != status::success)
    return {found.status, std::nullopt};
  if (found.items.empty())
    return {status::itemNotFound, std::nullopt};

  if (secret_item_get_locked(found.items.front())) {
    const int unlocked = unlock(service.service.get(), G_DBUS_PROXY(found.items.front()), deadline);
    if (unlocked != status::success)
      return {unlocked, std::nullopt};
    // Fresh proxies: the old ones may not have seen the change of their lock state.
    found = search(service.service.get(), serviceName, account, SECRET_SEARCH_NONE, deadline);
    if (found.status != status::success)
      return {found.status, std::nullopt};
    // The item can have been deleted while the user was at the prompt.
    if (found.items.empty())
      return {status::itemNotFound, std::nullopt};
  }
  SecretItem* item = found.items.front();
  // Still locked after a successful unlock, for instance because the keyring was locked again:
  // reported as not allowed instead of prompting in a loop.
  if (secret_item_get_locked(item))
    return {status::interactionNotAllowed, std::nullopt};
  GErrorOut error;
  if (!secret_item_load_secret_sync(item, deadline.cancellable(), error.receive()))
    return {statusOf(error.get(), deadline), std::nullopt};
  SecretValue* value = secret_item_get_secret(item);
  // Loading can succeed without yielding a secret, so the value is checked separately.
  if (!value)
    return {status::interactionNotAllowed, std::nullopt};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // The length comes from the service, so a secret may contain zero bytes. `bytes` belongs to
  // `value`, which is why the value is released only after this line.
  SecretBytes data(std::span(reinterpret_cast<const std::uint8_t*>(bytes), length));
  secret_value_unref(value);
  return {status::success, std::move(data)};
}

int SecretKeychain::addItem(const std::string& serviceName, const std::string& account,
                            const SecretBytes& secret) {
  Deadline deadline(timeout_, *calls_);
  Service service =
      connect(deadline, static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION |
                                                        SECRET_SERVICE_LOAD_COLLECTIONS));
  if (!service.service)
    return service.status;

  Search existing =
      search(service.service.get(), serviceName, account, SECRET_SEARCH_NONE, deadline);
  if (existing.status != status::success)
    return existing.status;
  // Tested before the collection is fetched, so a duplicate is reported without asking the user to
  // create or unlock a keyring.
  if (!existing.items.empty())
    return status::duplicateItem;

  int collectionStatus = status::success;
  GObjectPtr<SecretCollection> collection =
      defaultCollection(service.service.get(), deadline, collectionStatus);
  if (!collection)
    return collectionStatus;

  GHashTablePtr attributes = attributesFor(serviceName, account);
  // The size is passed explicitly because libsecret reads a negative length as a zero-terminated
  // string. libsecret makes its own copy of the data.
  SecretValue* value =
      secret_value_new(reinterpret_cast<const gchar*>(secret.data()),
                       static_cast<gssize>(secret.size()), "application/octet-stream");
  // Shown to people in keyring managers, such as "app (main)" for service "app" and account
  // "main"; searches go by the attributes instead.
  const std::string label = serviceName + " (" + account + ")";
  GErrorOut error;
  // SECRET_ITEM_CREATE_NONE: never replace. The store call of libsecret's simple
  // password interface replaces, so it is not used here.
  GObjectPtr<SecretItem> created(
      secret_item_create_sync(collection.get(), keySchema(), attributes.get(), label.c_str(), value,
                              SECRET_ITEM_CREATE_NONE, deadline.cancellable(), error.receive()));
  secret_value_unref(value);
  if (!created)
    return statusOf(error.get(), deadline);

  // Another process may have created the same item in the meantime. The oldest
  // item wins everywhere; a younger one of ours is withdrawn.
  Search after = search(service.service.get(), serviceName, account, SECRET_SEARCH_NONE, deadline);
  // Say two processes both found nothing and created items at times 100 and 101. The second one
  // finds both here, sees that the oldest is not its own, deletes its item and reports a
  // duplicate; the first finds its own in front and succeeds. If this search fails, the item has
  // still been created, so the result is success.
  if (after.status == status::success && after.items.size() > 1) {
    const char* ours = g_dbus_proxy_get_object_path(G_DBUS_PROXY(created.get()));
    const char* oldest = g_dbus_proxy_get_object_path(G_DBUS_PROXY(after.items.front()));
    if (g_strcmp0(ours, oldest) != 0) {
      // The outcome of the deletion is not needed: if the younger item stays, searches still put
      // the older one first.
      secret_item_delete_sync(created.get(), deadline.cancellable(), nullptr);
      return status::duplicateItem;
    }
  }
  return status::success;
}

} // namespace zindle
