// The protection key in a real gnome-keyring, in the private session that
// tests/support/with-session.sh starts.
#include "platform/linux/secret_keychain.h"
#include "protection/protected_key.h"
#include "support/fake_authenticator.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <sys/wait.h>
#include <unistd.h>

namespace zindle::protection_keyring_test {
namespace {

namespace status = keychain_status;

// How many items (locked or not) the keyring holds for the protection key.
int storedItems() {
  GError* error = nullptr;
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"),
                      const_cast<char*>(kProtectionKeyService));
  g_hash_table_insert(attributes, const_cast<char*>("account"),
                      const_cast<char*>(kProtectionKeyAccount));
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  GList* items =
      secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
  const int count = static_cast<int>(g_list_length(items));
  if (error)
    ADD_FAILURE() << error->message;
  g_list_free_full(items, g_object_unref);
  g_hash_table_unref(attributes);
  g_object_unref(service);
  return error ? -1 : count;
}

// The real keychain, counting the items it was asked to add.
class CountingKeychain : public Keychain {
public:
  KeychainRead copyItem(const std::string& service, const std::string& account) override {
    return keychain.copyItem(service, account);
  }
  int addItem(const std::string& service, const std::string& account,
              const SecretBytes& secret) override {
    ++adds;
    return keychain.addItem(service, account, secret);
  }
  bool serviceAvailable() override { return keychain.serviceAvailable(); }

  SecretKeychain keychain{std::chrono::seconds(3)};
  int adds = 0;
};

struct Reader {
  Reader() {
    context->evaluate(nullptr, [](bool, std::optional<Failure>) {});
    context->succeed();
  }
  SecretBytes read(bool existing) {
    return ProtectedKey::read(keychain, authenticator, kProtectionKeyService, existing, *context);
  }

  CountingKeychain keychain;
  test::FakeAuthenticator authenticator;
  std::shared_ptr<test::FakeAuthenticationContext> context =
      std::static_pointer_cast<test::FakeAuthenticationContext>(authenticator.makeContext());
};

// Runs first, before this process has touched the session bus.
TEST(ProtectionKeyring, WithoutTheSecretServiceProtectedCardsAreUnavailable) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zindle-bus", 1);
    SecretKeychain keychain(std::chrono::seconds(2));
    _exit(keychain.serviceAvailable() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(SecretKeychain().serviceAvailable()) << "the session's own keyring";
}

TEST(ProtectionKeyring, MadeOnceReadBackNeverReplaced) {
  Reader reader;
  ASSERT_EQ(storedItems(), 0);
  const SecretBytes made = reader.read(false);
  ASSERT_EQ(made.size(), 32u);
  EXPECT_EQ(storedItems(), 1);
  EXPECT_TRUE(reader.read(true) == made);
  EXPECT_TRUE(reader.read(false) == made) << "an existing item is read, not replaced";
  EXPECT_EQ(reader.keychain.adds, 1);
  EXPECT_EQ(reader.keychain.addItem(kProtectionKeyService, kProtectionKeyAccount, SecretBytes(32)),
            status::duplicateItem);
  EXPECT_TRUE(reader.read(true) == made);
  EXPECT_EQ(storedItems(), 1);
}

// Runs last: the keyring stays locked for the rest of this process.
TEST(ProtectionKeyring, ZALockedKeyringIsAnErrorAndMakesNoSecondKey) {
  Reader reader;
  ASSERT_EQ(storedItems(), 1);
  GError* error = nullptr;
  SecretService* service =
      secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  ASSERT_NE(service, nullptr);
  GList* collections = secret_service_get_collections(service);
  ASSERT_GT(secret_service_lock_sync(service, collections, nullptr, nullptr, &error), 0);
  g_list_free_full(collections, g_object_unref);
  g_object_unref(service);

  // The read that would make a key if a locked keyring looked like a missing key.
  // (An unlock prompt nobody answers may take this session's daemon down with it, so
  // one read is all the keyring is asked.)
  try {
    reader.read(false);
    ADD_FAILURE() << "a key came out of a locked keyring";
  } catch (const Failure& failure) {
    EXPECT_TRUE(failure.description().ends_with("(-25308)")) << failure.description();
  }
  EXPECT_EQ(reader.keychain.adds, 0) << "the one item stays the only one";
}

} // namespace
} // namespace zindle::protection_keyring_test
