// Where the controller ends read leases: a lock ends them all, the application
// coming to or leaving the front ends those past their time, a publication those of
// changed cards, and a deletion those of the named cards. Every ended lease's key
// is gone from every copy.
#include "app/app_delegate.h"

#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "support/app_harness.h"

#include <gtest/gtest.h>

namespace zindle::read_revocation_test {
namespace {

// Builds a new 32-byte key on each call, so two leases made with it do not share storage.
SecretBytes leaseKey() {
  return SecretBytes(std::vector<std::uint8_t>(32, 3));
}

// Grants straight into the application's table, without a dialog. The default revision need not
// exist in the card store, which suits tests that do not publish.
struct Leases : test::AppHarness {
  ProtectedReadSessions::Entry grant(const std::string& card, const std::string& revision = "r1") {
    return app->readAccess().readSessions().grant(card, revision, leaseKey());
  }
  ProtectedReadSessions& table() { return app->readAccess().readSessions(); }
};

TEST(ReadRevocation, ALockEndsEveryLease) {
  Leases l;
  // The returned entries are copies held outside the table. An empty table alone would not show
  // that their keys were wiped.
  const auto a = l.grant("A");
  const auto b = l.grant("B");
  l.app->protection().lockProtected(ProtectionController::ProtectedLockReason::manual);
  EXPECT_EQ(l.table().size(), 0u);
  EXPECT_EQ(a.key.get(), nullptr);
  EXPECT_EQ(b.key.get(), nullptr);
}

TEST(ReadRevocation, ActivationEndsOnlyLeasesPastTheirTime) {
  Leases l;
  const auto old = l.grant("old");
  l.fakes.clock.advance(Duration(200));
  const auto recent = l.grant("recent");
  // Now 300 seconds have passed for the first lease and 100 for the second, so leaving the front
  // ends the first and leaves the other 200 seconds.
  l.fakes.clock.advance(Duration(100));

  l.fakes.application.active = false;
  l.app->applicationDidResignActive();
  EXPECT_EQ(old.key.get(), nullptr);
  EXPECT_EQ(l.table().stored("old"), nullptr);
  ASSERT_NE(l.table().stored("recent"), nullptr) << "in the background it stays stored";

  // These 200 seconds use up the rest of the second lease. It expires in the background and is
  // ended when the application becomes active.
  l.fakes.clock.advance(Duration(200));
  l.fakes.application.active = true;
  l.app->applicationDidBecomeActive();
  EXPECT_EQ(recent.key.get(), nullptr);
  EXPECT_EQ(l.table().size(), 0u);
}

TEST(ReadRevocation, PublishingEndsTheLeasesOfChangedCards) {
  Leases l;
  const SecretBytes key = leaseKey();
  for (const char* id : {"kept", "resaved"})
    l.cards().protectedCards().protectCard(
        {{"id", id}, {"type", "text"}, {"title", "비밀"}, {"value", "값"}}, std::nullopt, key);
  const auto kept = l.grant("kept", *l.cards().protectedCards().protectedRevision("kept"));
  const auto resaved = l.grant("resaved", *l.cards().protectedCards().protectedRevision("resaved"));
  // No card with this id was saved, so the publication finds no revision for it and treats its
  // lease like that of a deleted card.
  const auto gone = l.grant("gone");
  // Saving again gives the card a new revision after its lease was granted. The lease still names
  // the old one, so the publication ends it.
  l.cards().protectedCards().protectCard(
      {{"id", "resaved"}, {"type", "text"}, {"title", "비밀"}, {"value", "새 값"}}, std::nullopt,
      key);

  l.app->panel().publishState(false);
  EXPECT_NE(kept.key.get(), nullptr);
  EXPECT_NE(l.table().stored("kept"), nullptr);
  EXPECT_EQ(resaved.key.get(), nullptr);
  EXPECT_EQ(gone.key.get(), nullptr);
  EXPECT_EQ(l.table().size(), 1u);
}

TEST(ReadRevocation, DeletingEndsTheNamedCardsLeasesEvenWhenRefused) {
  Leases l;
  l.cards().protectedCards().protectCard(
      {{"id", "secret"}, {"type", "text"}, {"title", "비밀"}, {"value", "값"}}, std::nullopt,
      leaseKey());
  const auto secret = l.grant("secret", *l.cards().protectedCards().protectedRevision("secret"));
  // This lease belongs to no stored card, which a publication would end. It survives here because
  // the deletion looks at the named ids alone.
  const auto other = l.grant("other");
  test::Answers answers;
  l.app->cards().deleteCards({{"ids", {"secret"}}}, answers.handler());
  EXPECT_EQ(secret.key.get(), nullptr) << "before the password is asked for";
  EXPECT_NE(other.key.get(), nullptr);
  // Deleting a protected card needs the key; the user cancels.
  if (test::FakeAuthenticationContext* context = l.fakes.authenticator.last())
    context->cancel();
  // The outcome of the cancelled dialog comes through the main queue, so the queue has to run
  // before the answer is read.
  l.fakes.mainQueue.runAll();
  EXPECT_TRUE(answers.only().error);
  EXPECT_TRUE(l.cards().card("secret"));
  // The card survived the refused deletion, but its lease does not come back: reading it takes a
  // new authentication.
  EXPECT_EQ(secret.key.get(), nullptr);
}

} // namespace
} // namespace zindle::read_revocation_test
