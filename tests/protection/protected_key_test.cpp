// Reading and making the protection key over the fake keychain, under the key gate.
#include "protection/protected_key.h"

#include "base/crypto.h"
#include "support/fake_authenticator.h"
#include "support/fake_keychain.h"
#include "support/store_harness.h"

#include <gtest/gtest.h>

namespace zindle::protected_key_test {
namespace {

namespace status = keychain_status;
using test::expectUserFailure;

const std::string kService = kProtectionKeyService;
// Ends with an open bracket; `readText` adds the status and closes it, so an expected error names
// the exact status that caused it.
const std::string kReadPrefix =
    "보호용 키를 읽지 못했어요. PAM 인증을 완료하고, 이 데이터를 만든 Secret Service 키링"
    "(gnome-keyring, KWallet 등)이 세션 버스에서 실행 중이고 잠금 해제되어 있는지 확인해주세요. "
    "기존 보호 데이터는 변경하지 않았어요. (";
const std::string kDamaged = "보호용 키가 손상되어 접근을 중단했어요.";
const std::string kSigning = "보호 카드 기능은 세션 버스에서 실행 중이고 잠금 해제된 Secret "
                             "Service 키링(gnome-keyring, KWallet 등)과 PAM이 있어야 사용할 수 "
                             "있어요. 지금은 기존 보호 데이터를 열거나 새로 저장하지 않아요.";

std::string readText(int status) {
  return kReadPrefix + std::to_string(status) + ")";
}

struct Fixture {
  Fixture() {
    // The members are declared further down but are built before this body runs, so the
    // authenticator can be used here. The context is evaluated and succeeds, which makes an
    // authorised read the starting point; tests that need another standing change it afterwards.
    context =
        std::static_pointer_cast<test::FakeAuthenticationContext>(authenticator.makeContext());
    context->evaluate(nullptr, [](bool, std::optional<Failure>) {});
    context->succeed();
  }
  // `existing` says whether protected data is already there, which decides if a missing key may be
  // made anew.
  SecretBytes read(bool existing) {
    return ProtectedKey::read(keychain, authenticator, kService, existing, *context);
  }
  void store(std::size_t bytes) {
    keychain.put(kService, kProtectionKeyAccount, std::vector<std::uint8_t>(bytes, 0x5A));
  }

  test::FakeKeychain keychain;
  test::FakeAuthenticator authenticator;
  std::shared_ptr<test::FakeAuthenticationContext> context;
};

TEST(ProtectedKey, WhatTheItemHoldsDecides) {
  struct Case {
    const char* name;
    std::optional<std::size_t> item; // bytes stored, or no item
    std::optional<int> readStatus;
    bool existing;
    std::string error; // empty: a key comes back
    bool created;
  };
  // Only a missing item with no protected data leads to a new key. Beside existing data a fresh
  // key could not open what the old one sealed, so the read fails instead. The length must be
  // exactly 32: 16 and 33 both count as damaged. A keyring that is locked, absent or dismissed is
  // an error and not a missing item, so nothing is made even at first use.
  const Case cases[] = {
      {"first use", std::nullopt, std::nullopt, false, "", true},
      {"missing beside protected data", std::nullopt, std::nullopt, true,
       readText(status::itemNotFound), false},
      {"32 bytes", 32, std::nullopt, false, "", false},
      {"32 bytes beside data", 32, std::nullopt, true, "", false},
      {"16 bytes", 16, std::nullopt, true, kDamaged, false},
      {"33 bytes", 33, std::nullopt, false, kDamaged, false},
      {"locked keyring", 32, status::interactionNotAllowed, false,
       readText(status::interactionNotAllowed), false},
      {"locked keyring beside data", std::nullopt, status::interactionNotAllowed, true,
       readText(status::interactionNotAllowed), false},
      {"no Secret Service", std::nullopt, status::notAvailable, false,
       readText(status::notAvailable), false},
      {"unlock prompt dismissed", std::nullopt, status::userCanceled, true,
       readText(status::userCanceled), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.item)
      f.store(*c.item);
    // Set after storing, since a failing status must win over an item that is there, as in the
    // "locked keyring" row.
    f.keychain.readStatus = c.readStatus;
    if (!c.error.empty()) {
      expectUserFailure([&] { f.read(c.existing); }, c.error);
    } else {
      const SecretBytes key = f.read(c.existing);
      ASSERT_EQ(key.size(), 32u);
      ASSERT_NE(f.keychain.find(kService, kProtectionKeyAccount), nullptr);
      // Compares with what the keychain holds, so a key made on first use must be the very one
      // that was stored.
      EXPECT_TRUE(key == *f.keychain.find(kService, kProtectionKeyAccount));
      // Read with `existing` true, which may not make a key, so success means that the stored one
      // was found.
      EXPECT_TRUE(f.read(true) == key) << "read back the same";
    }
    // Counted after both reads: a second read that stored another key would make this 2 on first
    // use.
    EXPECT_EQ(f.keychain.adds, c.created ? 1 : 0);
  }
}

TEST(ProtectedKey, NoKeychainCallWithoutTheEnvironmentOrAnAuthentication) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> prepare;
    std::string error;
  };
  // The two errors tell the checks apart. A missing keyring or PAM gives the text about the
  // environment, while a context that is invalidated, unevaluated or cancelled gives a failed read
  // with `authFailed`.
  const Case cases[] = {
      {"no Secret Service", [](Fixture& f) { f.keychain.reachable = false; }, kSigning},
      {"no PAM", [](Fixture& f) { f.authenticator.isAvailable = false; }, kSigning},
      {"context invalidated", [](Fixture& f) { f.context->invalidate(); },
       readText(status::authFailed)},
      {"never evaluated",
       [](Fixture& f) {
         f.context = std::static_pointer_cast<test::FakeAuthenticationContext>(
             f.authenticator.makeContext());
       },
       readText(status::authFailed)},
      {"evaluation failed",
       [](Fixture& f) {
         auto context = std::static_pointer_cast<test::FakeAuthenticationContext>(
             f.authenticator.makeContext());
         context->evaluate(nullptr, [](bool, std::optional<Failure>) {});
         // Ends the evaluation without success, so a context that has been evaluated but not
         // passed is refused like one that was never asked.
         context->cancel();
         f.context = context;
       },
       readText(status::authFailed)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.prepare(f);
    expectUserFailure([&] { f.read(false); }, c.error);
    // No read at all, not merely a failed one: asking the keychain could bring up its own unlock
    // prompt before the user has authenticated.
    EXPECT_EQ(f.keychain.reads, 0);
    EXPECT_EQ(f.keychain.adds, 0);
  }
}

TEST(ProtectedKey, InvalidatedWhileTheKeychainAnswersGivesNothing) {
  // With the item missing, an ordinary read would go on to make a key, so this row shows that the
  // context is checked again before the add and not only before a key is returned.
  for (const bool itemThere : {true, false}) {
    SCOPED_TRACE(itemThere ? "item there" : "item missing");
    Fixture f;
    if (itemThere)
      f.store(32);
    // Runs while the keychain is answering, after the context was good at the start of the read. A
    // single check before the call would miss it.
    f.keychain.onCopy = [&] { f.context->invalidate(); };
    expectUserFailure([&] { f.read(false); }, readText(status::authFailed));
    EXPECT_EQ(f.keychain.adds, 0) << "a refusal never makes a key";
  }
}

TEST(ProtectedKey, AFailedAddLeavesNoItemAndNoKey) {
  Fixture f;
  // The keychain refuses the new item. A key returned anyway would be lost at exit, together with
  // whatever had been sealed with it, so the read must fail.
  f.keychain.addStatus = status::interactionNotAllowed;
  expectUserFailure([&] { f.read(false); },
                    "인증으로 보호되는 키를 생성하지 못했어요. Secret Service 키링(gnome-keyring, "
                    "KWallet 등)이 세션 버스에서 실행 중이고 잠금 해제되어 있는지 확인해주세요. "
                    "일반 저장 키로 대체하지 않았어요. (-25308)");
  EXPECT_EQ(f.keychain.find(kService, kProtectionKeyAccount), nullptr);

  // Another item never stands in: a storage key of the same account stays unused.
  Fixture other;
  // Same account, other service. A lookup by account alone would find this item; the read must
  // instead make a key of its own.
  other.keychain.put("local.tindlebox.mac", kProtectionKeyAccount, randomKey().span());
  const SecretBytes made = other.read(false);
  EXPECT_FALSE(made == *other.keychain.find("local.tindlebox.mac", kProtectionKeyAccount));
}

} // namespace
} // namespace zindle::protected_key_test
