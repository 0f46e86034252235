// The libsecret keychain against a real gnome-keyring in the private session that
// tests/support/with-session.sh starts.
#include "platform/linux/secret_keychain.h"
#include "storage/vault.h"
#include "support/gui_loop.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <atomic>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zindle::secret_keychain_test {
namespace {

namespace status = keychain_status;

// Runs first, before this process has touched the session bus.
TEST(SecretKeychain, AMissingSecretServiceIsAnErrorNotAnAbsentKey) {
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zindle-bus", 1);
    SecretKeychain keychain(std::chrono::seconds(5));
    const int result = keychain.copyItem("zindle.test.missing", "a").status;
    (void)!write(pipefd[1], &result, sizeof result);
    _exit(0);
  }
  int result = 0;
  ASSERT_EQ(read(pipefd[0], &result, sizeof result), static_cast<ssize_t>(sizeof result));
  waitpid(child, nullptr, 0);
  EXPECT_EQ(result, status::notAvailable);
}

TEST(SecretKeychain, StoreReadAbsentAndNeverReplaced) {
  SecretKeychain keychain(std::chrono::seconds(20));
  EXPECT_EQ(keychain.copyItem("zindle.test", "absent").status, status::itemNotFound);

  SecretBytes first = randomKey();
  ASSERT_EQ(keychain.addItem("zindle.test", "key", first), status::success);
  KeychainRead read = keychain.copyItem("zindle.test", "key");
  ASSERT_EQ(read.status, status::success);
  EXPECT_TRUE(*read.data == first);

  EXPECT_EQ(keychain.addItem("zindle.test", "key", randomKey()), status::duplicateItem);
  EXPECT_TRUE(*keychain.copyItem("zindle.test", "key").data == first);
  EXPECT_EQ(keychain.copyItem("zindle.test", "other-account").status, status::itemNotFound);
  EXPECT_EQ(keychain.copyItem("zindle.test.other", "key").status, status::itemNotFound);
}

TEST(SecretKeychain, StorageKeyThroughTheRealKeychain) {
  SecretKeychain keychain(std::chrono::seconds(20));
  EXPECT_THROW(Vault::key(keychain, "zindle.test.vault", true), Failure);
  SecretBytes created = Vault::key(keychain, "zindle.test.vault", false);
  EXPECT_TRUE(Vault::key(keychain, "zindle.test.vault", true) == created);
  EXPECT_TRUE(Vault::key(keychain, "zindle.test.vault", false) == created);
}

// Runs last: the keyring stays locked for the rest of this process.
TEST(SecretKeychain, ZLockedKeyringIsAnErrorNotAnAbsentKey) {
  SecretKeychain keychain(std::chrono::seconds(3));
  ASSERT_EQ(keychain.addItem("zindle.test.locked", "key", randomKey()), status::success);

  GError* error = nullptr;
  SecretService* service =
      secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  ASSERT_NE(service, nullptr);
  GList* collections = secret_service_get_collections(service);
  ASSERT_GT(secret_service_lock_sync(service, collections, nullptr, nullptr, &error), 0);
  g_list_free_full(collections, g_object_unref);
  g_object_unref(service);

  // A call waiting on the unlock prompt ends at once when cancelled from another
  // thread, as a quit request does, and reports the user's cancel.
  SecretKeychain patient(std::chrono::seconds(60));
  std::atomic<int> waited = 1;
  std::thread caller([&] { waited = patient.copyItem("zindle.test.locked", "key").status; });
  bool prompting = false;
  const guint watch = g_bus_watch_name(
      G_BUS_TYPE_SESSION, "org.gnome.keyring.SystemPrompter", G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer flag) {
        *static_cast<bool*>(flag) = true;
      },
      nullptr, &prompting, nullptr);
  EXPECT_TRUE(test::spinUntil([&] { return prompting; }, std::chrono::seconds(30)))
      << "no unlock prompt came up";
  g_bus_unwatch_name(watch);
  patient.cancelPendingCalls();
  caller.join();
  EXPECT_EQ(waited, status::userCanceled);

  // Only calls in progress end: the next one is not taken for cancelled.
  const int found = keychain.copyItem("zindle.test.locked", "key").status;
  EXPECT_NE(found, status::userCanceled);
  EXPECT_NE(found, status::success);
  EXPECT_NE(found, status::itemNotFound);
  const int added = keychain.addItem("zindle.test.locked.new", "key", randomKey());
  EXPECT_NE(added, status::success);
  EXPECT_THROW(Vault::key(keychain, "zindle.test.locked", false), Failure);
}

} // namespace
} // namespace zindle::secret_keychain_test
