// Read leases handed to features and the two reveal commands: what is refused at
// once, a lease reused with its deadline, what an authentication may no longer
// grant when it returns, and the records with their seven members.
#include "support/protected_app.h"

#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"
#include "protection/read_access.h"
#include "support/envelopes.h"

#include <gtest/gtest.h>

namespace zindle::read_access_test {
namespace {

// The tests compare these texts as whole strings, so a change of wording in the application has to
// be repeated here. Two refusals with different texts are also told apart by them.
constexpr const char* kNotProtected = "보호 카드를 찾지 못했어요.";
constexpr const char* kCancelled = "카드가 잠기거나 변경되어 내용 보기를 취소했어요.";
constexpr const char* kInProgress = "앱을 연 상태에서 진행 중인 인증을 먼저 완료해주세요.";
constexpr const char* kBatchCancelled =
    "카드가 변경되거나 잠겨 전체 잠금 해제를 취소했어요. 다시 시도해주세요.";

// Checks that exactly one answer arrived, then returns it. EXPECT does not stop the test, so with
// no answer at all an empty one is returned; it is static because the function returns a
// reference.
const test::Answer& last(test::Answers& answers) {
  EXPECT_EQ(answers.count(), 1u);
  static const test::Answer none;
  return answers.count() ? answers.all().back() : none;
}

TEST(ReadAccess, MissingAndOrdinaryCardsAreRefusedWithoutADialog) {
  test::ProtectedApp p;
  p.cards().upsertUnprotected({{"id", "plain"}, {"type", "text"}, {"title", "t"}, {"value", "v"}});
  // An id that no card has and the id of an ordinary card get the same text, so the answer does
  // not tell the page which of the two it was.
  for (const Json& id : {Json("nope"), Json("plain")})
    EXPECT_EQ(last(p.send("revealProtectedCard", {{"id", id}})).error, kNotProtected);
  // A number as the id and a request without a payload get a different text from the unknown id
  // above. None of the four requests may open a dialog.
  EXPECT_EQ(last(p.send("revealProtectedCard", {{"id", 5}})).error, "카드를 찾지 못했어요.");
  EXPECT_EQ(last(p.send("revealProtectedCard")).error, "카드를 찾지 못했어요.");
  EXPECT_EQ(p.dialogs(), 0);
}

TEST(ReadAccess, ARevealCarriesExactlySevenMembersAndIsReusedWithItsDeadline) {
  test::ProtectedApp p;
  p.protect("A", "첫 비밀");
  p.protect("F", "계약서.pdf", "file");
  // The answers are held by reference: the count is 0 while the dialog is open and the same object
  // receives the record once authenticate() has run.
  auto& first = p.send("revealProtectedCard", {{"id", "A"}});
  EXPECT_EQ(first.count(), 0u) << "waits for the password";
  p.authenticate();
  const Json record = last(first).result.value_or(Json());
  ASSERT_TRUE(record.is_object()) << last(first).error.value_or("");
  EXPECT_EQ(record.size(), 7u);
  EXPECT_EQ(record["id"], "A");
  EXPECT_EQ(record["type"], "text");
  EXPECT_EQ(record["title"], "제목 A");
  EXPECT_EQ(record["value"], "첫 비밀");
  EXPECT_TRUE(record["remainingMs"].is_number_float());
  EXPECT_TRUE(record["expiresAt"].is_number_float());
  // The JSON library prints a floating-point 300000 as 300000.0 and an integer as 300000, so
  // comparing the printed text catches a change of number type that comparing values would miss.
  EXPECT_EQ(record["remainingMs"].dump(), "300000.0") << "a double even when whole";
  // The fake clock stands still unless a test moves it, so the time read here is still the time of
  // the grant. The expected expiry is that time plus 300 seconds, in milliseconds.
  const double wallNow =
      std::chrono::duration<double>(p.fakes.clock.now().time_since_epoch()).count();
  EXPECT_DOUBLE_EQ(record["expiresAt"].get<double>(), (wallNow + 300) * 1000);

  // The lease has 300 - 10.5 = 289.5 seconds left, hence 289500 ms below. The expiry on the wall
  // clock must come out the same as before, since a second reveal does not move the deadline.
  p.fakes.clock.advance(Duration(10.5));
  const Json again = last(p.send("revealProtectedCard", {{"id", "A"}})).result.value_or(Json());
  EXPECT_EQ(p.dialogs(), 1) << "no second dialog";
  EXPECT_EQ(again["leaseID"], record["leaseID"]);
  EXPECT_DOUBLE_EQ(again["remainingMs"].get<double>(), 289500.0);
  EXPECT_DOUBLE_EQ(again["expiresAt"].get<double>(), record["expiresAt"].get<double>());

  // A file card reveals its file name.
  auto& file = p.send("revealProtectedCard", {{"id", "F"}});
  // F has no lease yet, and the one for A does not cover it, so this reveal needs an
  // authentication of its own.
  p.authenticate();
  EXPECT_EQ(last(file).result.value_or(Json())["type"], "file");
  EXPECT_EQ(last(file).result.value_or(Json())["value"], "계약서.pdf");
}

TEST(ReadAccess, InTheBackgroundTheLeaseStaysAndServesAgainInFront) {
  test::ProtectedApp p;
  p.protect("A");
  p.send("revealProtectedCard", {{"id", "A"}});
  p.authenticate();
  const std::string leaseID = p.app->readAccess().readSessions().stored("A")->leaseID;

  // The flag and the callback are changed together, since code may read the state as well as react
  // to the event. The same pair is needed again on the way back to the front.
  p.fakes.application.active = false;
  p.app->applicationDidResignActive();
  // The lease is valid in time and revision, yet it does not serve while the application is
  // inactive. The refusal must not remove it, which the next line checks.
  EXPECT_EQ(last(p.send("revealProtectedCard", {{"id", "A"}})).error, kInProgress);
  ASSERT_NE(p.app->readAccess().readSessions().stored("A"), nullptr);

  p.fakes.application.active = true;
  p.app->applicationDidBecomeActive();
  const Json record = last(p.send("revealProtectedCard", {{"id", "A"}})).result.value_or(Json());
  EXPECT_EQ(record["leaseID"], leaseID);
  EXPECT_EQ(p.dialogs(), 1);
}

TEST(ReadAccess, APendingAuthenticationRefusesEvenAValidLease) {
  test::ProtectedApp p;
  p.protect("A");
  p.protect("B");
  p.send("revealProtectedCard", {{"id", "A"}});
  p.authenticate();
  // B has no lease, so its reveal opens a dialog that is left unanswered. The reveal of A is then
  // refused although A could be served from its lease without a dialog.
  p.send("revealProtectedCard", {{"id", "B"}});
  ASSERT_TRUE(p.dialogOpen());
  EXPECT_EQ(last(p.send("revealProtectedCard", {{"id", "A"}})).error, kInProgress);
}

TEST(ReadAccess, LockingOrDeletingTheCardDuringTheDialogGrantsNothing) {
  // Declared as std::string because the list holds plain character pointers: the comparison with
  // "lockCard" below then compares text and not addresses. Each command runs in a fresh
  // application.
  for (const std::string command : {"lockCard", "deleteCards"}) {
    SCOPED_TRACE(command);
    test::ProtectedApp p;
    p.protect("A");
    auto& reveal = p.send("revealProtectedCard", {{"id", "A"}});
    const Json payload = command == "lockCard" ? Json{{"id", "A"}} : Json{{"ids", {"A"}}};
    p.send(command, payload);
    ASSERT_TRUE(p.dialogOpen()) << "the authentication itself goes on";
    p.authenticate();
    // The password was accepted, but what happened to the card in the meantime decides: the reveal
    // gets the cancel text and no lease is left in the table.
    EXPECT_EQ(last(reveal).error, kCancelled);
    EXPECT_EQ(p.app->readAccess().readSessions().size(), 0u);
  }
}

TEST(ReadAccess, ANewRevisionDuringTheDialogGetsTheLease) {
  test::ProtectedApp p;
  p.protect("A", "옛 값");
  auto& reveal = p.send("revealProtectedCard", {{"id", "A"}});
  // Protecting A again while the dialog is open gives it a new revision, and publishing makes the
  // controller look at changed cards. Unlike a lock, this does not cancel the waiting reveal.
  p.protect("A", "새 값");
  p.app->panel().publishState(false);
  p.authenticate();
  ASSERT_TRUE(last(reveal).result) << last(reveal).error.value_or("");
  EXPECT_EQ(last(reveal).result->at("value"), "새 값");
  // The lease must carry the revision that is current when the authentication returns. With the
  // revision from the time of the request it would stop serving at once.
  EXPECT_EQ(p.app->readAccess().readSessions().stored("A")->revision,
            p.cards().protectedCards().protectedRevision("A"));
}

TEST(ReadAccess, ANewLeaseRevokesTheOlderAtOnce) {
  test::ProtectedApp p;
  p.protect("A", "옛 값");
  p.send("revealProtectedCard", {{"id", "A"}});
  p.authenticate();
  const std::string old = p.app->readAccess().readSessions().stored("A")->leaseID;
  // Changed behind the table's back: the stored lease no longer serves.
  p.holdRemask = true;
  // Saved without publishing, so nothing has ended the old lease yet. It no longer matches the
  // revision, so the next reveal opens a dialog and its new lease replaces the old one.
  p.protect("A", "새 값");
  p.send("revealProtectedCard", {{"id", "A"}});
  p.authenticate();
  EXPECT_NE(p.app->readAccess().readSessions().stored("A")->leaseID, old);
  EXPECT_TRUE(p.shieldShown());
  ASSERT_FALSE(p.remaskQuestions().empty());
  // The question names the old lease and not the new one for the same card. It is still unanswered
  // because the harness holds it back, which is why the shield is up.
  EXPECT_EQ(p.remaskQuestions().back(), (Json{{{"id", "A"}, {"leaseID", old}}}));
}

TEST(RevealAll, NoProtectedCardAnswersAnEmptyListWithoutADialog) {
  test::ProtectedApp p;
  EXPECT_EQ(last(p.send("revealAllProtectedCards")).result, Json::array());
  EXPECT_EQ(p.dialogs(), 0);
}

TEST(RevealAll, EveryCardInIdOrderAndAValidLeaseIsKept) {
  test::ProtectedApp p;
  // The cards are created as C, A, B, so the order A, B, C expected below cannot come from the
  // order of creation.
  for (const char* id : {"C", "A", "B"})
    p.protect(id, std::string("값 ") + id);
  p.send("revealProtectedCard", {{"id", "B"}});
  p.authenticate();
  const std::string kept = p.app->readAccess().readSessions().stored("B")->leaseID;

  auto& all = p.send("revealAllProtectedCards");
  p.authenticate();
  const Json records = last(all).result.value_or(Json());
  ASSERT_EQ(records.size(), 3u) << last(all).error.value_or("");
  EXPECT_EQ(records[0]["id"], "A");
  EXPECT_EQ(records[1]["id"], "B");
  EXPECT_EQ(records[2]["id"], "C");
  // B keeps the lease from its single reveal, while A and C get new ones. That makes three leases
  // in the table, not four.
  EXPECT_EQ(records[1]["leaseID"], kept);
  EXPECT_EQ(records[2]["value"], "값 C");
  for (const Json& record : records)
    EXPECT_EQ(record.size(), 7u);
  EXPECT_EQ(p.app->readAccess().readSessions().size(), 3u);
}

TEST(RevealAll, LockingACardDuringTheDialogFailsTheWholeBatch) {
  test::ProtectedApp p;
  p.protect("A");
  p.protect("B");
  auto& all = p.send("revealAllProtectedCards");
  // The lock names B alone, yet A is not granted either: the batch succeeds as a whole or leaves
  // no lease behind.
  p.send("lockCard", {{"id", "B"}});
  p.authenticate();
  EXPECT_EQ(last(all).error, kBatchCancelled);
  EXPECT_EQ(p.app->readAccess().readSessions().size(), 0u);
}

// Cards whose public record lost its title get it back from the sealed content; one
// envelope that does not open fails the batch, and the titles restored before it
// still reach the page.
TEST(RevealAll, AnUnreadableEnvelopeFailsTheBatchAfterTitlesWereRestored) {
  test::ProtectedApp p;
  p.protect("A", "값 A");
  p.protect("B", "값 B");
  // The revision is also the name of the file that holds the sealed content, which is how the test
  // can remove B's file further down.
  const std::string brokenRef = *p.cards().protectedCards().protectedRevision("B");
  Json document = p.cards().state();
  for (Json& item : document["privateContent"]["items"]) {
    item.erase("title");
    item.erase("protectedTitleVersion");
  }
  // The changed document is written straight to the vault, and the relaunch makes the application
  // load it. A has to be the card that still opens, because it comes before B in id order.
  p.cards().vault().saveState(document);
  std::filesystem::remove(p.fakes.folders.data / kStorageFolderName / (brokenRef + ".protected"));
  p.relaunch();

  auto& all = p.send("revealAllProtectedCards");
  p.authenticate();
  EXPECT_TRUE(last(all).error);
  EXPECT_EQ(p.app->readAccess().readSessions().size(), 0u);
  // This takes the first script that carries the state, so A's title has to be in that publication
  // and not just in a later one.
  const auto published = std::find_if(p.web().evaluated.begin(), p.web().evaluated.end(),
                                      [](const std::string& script) {
                                        return script.find("\"quovin-state\"") != std::string::npos;
                                      });
  ASSERT_NE(published, p.web().evaluated.end());
  EXPECT_NE(published->find("제목 A"), std::string::npos);
}

TEST(RevealAll, CardsSealedByTheAuthenticationItselfAreShown) {
  test::ProtectedApp p;
  // Protected cards of the older kind, not yet sealed: the authentication seals them.
  Json document = p.cards().state();
  for (const char* id : {"A", "B"})
    document["privateContent"]["items"].push_back({{"id", id},
                                                   {"type", "text"},
                                                   {"title", std::string("옛 ") + id},
                                                   {"value", std::string("옛 값 ") + id},
                                                   {"protected", true}});
  p.cards().vault().saveState(document);
  p.relaunch();
  // Guards the setup: if the items were not taken for unsealed ones, the rest would pass without
  // testing the sealing.
  ASSERT_TRUE(p.cards().protectedCards().needsProtectedMigration());

  auto& all = p.send("revealAllProtectedCards");
  p.authenticate();
  const Json records = last(all).result.value_or(Json());
  ASSERT_EQ(records.size(), 2u) << last(all).error.value_or("");
  EXPECT_EQ(records[0]["value"], "옛 값 A");
  EXPECT_EQ(records[1]["value"], "옛 값 B");
  // Sealing gives the card a revision it did not have when the request was sent, and the lease
  // must be bound to that one.
  EXPECT_EQ(p.app->readAccess().readSessions().stored("A")->revision,
            p.cards().protectedCards().protectedRevision("A"));
}

} // namespace
} // namespace zindle::read_access_test
