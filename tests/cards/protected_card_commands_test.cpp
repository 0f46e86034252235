// The card commands on protected cards: a new protected card saved only after the
// user authenticated, a deletion that needs the key, and the protected copies,
// whole (under a lease, authenticating when there is none) and of a selection
// (only under the caller's very lease, never asking).
#include "cards/cards_controller.h"
#include "cards/memo_selection.h"
#include "files/files_controller.h"
#include "protection/read_access.h"
#include "support/protected_app.h"

#include <gtest/gtest.h>

namespace zindle::protected_card_commands_test {
namespace {

// The reasons and errors are compared in full, so a change to the app's wording has to be repeated
// here.
constexpr const char* kSaveReason = "이 카드를 인증이 필요한 보호 저장소에 저장합니다.";
constexpr const char* kCopyReason =
    "보호 내용을 클립보드에 복사합니다. 최대 30초 뒤 앱이 복사한 내용을 지웁니다.";
constexpr const char* kCancelled = "인증이 취소됐어요. 입력한 내용은 유지되니 다시 시도해주세요.";
constexpr const char* kSelectionTimeOver = "내용 보기 시간이 끝났어요. 다시 선택해 복사해주세요.";

Json newMemo(const std::string& id, bool isProtected) {
  return {{"id", id},
          {"type", "text"},
          {"title", "새 메모"},
          {"value", "새 비밀"},
          {"protected", isProtected}};
}

// EXPECT_EQ records a wrong count but lets the test go on, so with no answer yet there must still
// be something to return. The static empty answer serves for that and keeps the reference valid
// after the function returns.
const test::Answer& only(test::Answers& answers) {
  EXPECT_EQ(answers.count(), 1u);
  static const test::Answer none;
  return answers.count() ? answers.all().back() : none;
}

struct ProtectedCommands : test::ProtectedApp {
  test::FakePasteboard& pasteboard() { return fakes.fakePasteboard; }
  // Reads the newest authentication request, so a dialog must have been opened before this is
  // called.
  std::string reason() const { return fakes.authenticator.last()->reason; }
};

// The first save is granted and the second cancelled. In both the command stays unanswered until
// the dialog is settled, and the store is then checked for what was or was not written.
TEST(ProtectedSave, ANewProtectedCardIsStoredOnlyAfterTheUserAuthenticated) {
  ProtectedCommands p;
  auto& saved = p.send("saveCard", {{"card", newMemo("N", true)}});
  ASSERT_TRUE(p.dialogOpen());
  EXPECT_EQ(p.reason(), kSaveReason);
  EXPECT_FALSE(p.cards().card("N")) << "nothing before the key";
  p.authenticate();
  ASSERT_TRUE(only(saved).result) << only(saved).error.value_or("");
  // A revision shows that the card is in protected storage, and the read below shows that its
  // secret can be recovered with the key.
  EXPECT_TRUE(p.cards().protectedCards().protectedRevision("N"));
  EXPECT_EQ(p.cards().protectedCards().readProtected("N", test::protectionKey()).card.at("value"),
            "새 비밀");

  auto& cancelled = p.send("saveCard", {{"card", newMemo("M", true)}});
  // Acts on the request opened by the second save. The key granted for "N" did not carry over to
  // "M", or there would be no new dialog to cancel.
  p.fakes.authenticator.last()->cancel();
  p.settle();
  EXPECT_EQ(only(cancelled).error, kCancelled);
  EXPECT_FALSE(p.cards().card("M"));
}

// Covers both ends of a staged file's life around the wait: a cancelled save must not use it up,
// and a save that has already begun must not lose it when its time runs out.
TEST(ProtectedSave, TheStagedFileTakenBeforeTheWaitIsSavedEvenWhenItExpiresMeanwhile) {
  ProtectedCommands p;
  const std::vector<std::uint8_t> bytes = {'%', 'P', 'D', 'F', '-', '1'};
  const Json staged = p.app->files().stageFile(SecretBytes(bytes), "계약서.pdf", std::nullopt);
  const std::string token = staged.at("id");
  // "value" is left empty on purpose. The stored name has to come from the staged file, which is
  // checked below.
  const Json card = {{"id", "F"},       {"type", "file"},    {"title", "계약서"},
                     {"fileID", token}, {"protected", true}, {"value", ""}};

  // A failed attempt leaves the staged file for another.
  p.send("saveCard", {{"card", card}});
  p.fakes.authenticator.last()->cancel();
  p.settle();
  EXPECT_TRUE(p.app->files().state().pendingFiles.contains(token));

  // At 250 s the file is still available when the save begins. The further 60 s during the dialog
  // bring it to 310 s, past its 300 s, so the save works because the file was taken before the
  // wait.
  p.fakes.clock.advance(Duration(250));
  auto& saved = p.send("saveCard", {{"card", card}});
  p.fakes.clock.advance(Duration(60)); // the staged file's 300 s are over meanwhile
  p.authenticate();
  ASSERT_TRUE(only(saved).result) << only(saved).error.value_or("");
  const ProtectedCard stored = p.cards().protectedCards().readProtected("F", test::protectionKey());
  EXPECT_EQ(stored.card.at("value"), "계약서.pdf");
  ASSERT_TRUE(stored.attachment);
  // Compared byte by byte with the input, because a save that lost the expired file could still
  // have stored its name.
  EXPECT_TRUE(std::ranges::equal(stored.attachment->span(), bytes));
  EXPECT_FALSE(p.app->files().state().pendingFiles.contains(token)) << "used up by the save";
}

// An ordinary and a protected card are deleted in one command. The protected one makes the whole
// command wait for a single dialog, and both are gone once it is granted.
TEST(ProtectedDelete, OneProtectedIdAsksOnceAndDeletesAfterTheKey) {
  ProtectedCommands p;
  p.protect("P");
  p.cards().upsertUnprotected(newMemo("A", false));
  auto& deleted = p.send("deleteCards", {{"ids", {"A", "P"}}});
  EXPECT_EQ(p.dialogs(), 1);
  EXPECT_EQ(p.reason(), "선택한 보호 카드를 삭제합니다.");
  p.authenticate();
  ASSERT_TRUE(only(deleted).result) << only(deleted).error.value_or("");
  EXPECT_FALSE(p.cards().card("A"));
  EXPECT_FALSE(p.cards().card("P"));
}

// The first copy opens the dialog and the second rides on the lease it left. The memo is checked
// just before and just after the time limit, at 29.9 s and at 30.1 s.
TEST(ProtectedCopy, AWholeMemoAuthenticatesOnceIsConcealedAndGoesAfterThirtySeconds) {
  ProtectedCommands p;
  p.protect("P", "비밀번호 1234");
  auto& first = p.send("copyCard", {{"id", "P"}});
  EXPECT_EQ(p.reason(), kCopyReason);
  p.authenticate();
  // A successful copy answers with plain true, so the secret reaches the pasteboard and is not
  // part of the reply.
  EXPECT_EQ(only(first).result, Json(true));
  EXPECT_EQ(p.pasteboard().text, "비밀번호 1234");
  EXPECT_TRUE(p.pasteboard().concealed);

  // The lease the copy got serves the next one without a prompt.
  EXPECT_EQ(only(p.send("copyCard", {{"id", "P"}})).result, Json(true));
  EXPECT_EQ(p.dialogs(), 1);
  p.fakes.scheduler.advance(Duration(29.9));
  EXPECT_EQ(p.pasteboard().text, "비밀번호 1234");
  p.fakes.scheduler.advance(Duration(0.2));
  EXPECT_FALSE(p.pasteboard().text) << "withdrawn after 30 s";
}

// Calls the controller directly, since the page command has no way to pass the check for an open
// window. That check has to be asked after the authentication, because the window is still open
// when the copy starts.
TEST(ProtectedCopy, ACardWindowGoneWhileTheUserAuthenticatedCopiesNothing) {
  ProtectedCommands p;
  p.protect("P");
  // The callbacks hold references to this flag and to `error`, so both must live until
  // authenticate() has delivered the answer.
  bool windowOpen = true;
  std::optional<std::string> error;
  p.app->cards().copyCard(
      {{"id", "P"}}, [&] { return windowOpen; },
      [&](std::optional<Json>, std::optional<std::string> text) { error = text; });
  windowOpen = false;
  p.authenticate();
  EXPECT_EQ(error, "보호 내용이 잠겨 복사를 취소했어요.");
  // Counts writes rather than looking at the text, so a secret that was written and then withdrawn
  // would also fail.
  EXPECT_EQ(p.pasteboard().count, 0);
}

// Two reveals with a lock in between give an old lease and a current one for the same card. The
// selection copies then differ in the lease they name, in whether the app is active and in the
// selection itself, and the dialog count at the end must not have moved beyond the two reveals.
TEST(ProtectedCopy, ASelectionNeedsTheCallersOwnValidLeaseAndNeverAsks) {
  ProtectedCommands p;
  p.protect("P", "비밀번호 1234");
  p.send("revealProtectedCard", {{"id", "P"}});
  p.authenticate();
  // Copied into a string of its own, because locking the card in the next step ends this session.
  const std::string oldLease = p.app->readAccess().readSessions().stored("P")->leaseID;
  p.send("lockCard", {{"id", "P"}});
  p.send("revealProtectedCard", {{"id", "P"}});
  p.authenticate();
  const std::string lease = p.app->readAccess().readSessions().stored("P")->leaseID;
  // "비밀번호 1234" has four syllables and a space before the digits, so "1234" runs from unit 5 to
  // unit 9.
  const Json selection = {{"text", "1234"}, {"start", 5}, {"end", 9}};

  struct Case {
    const char* name;
    Json payload;
    bool active = true;
  };
  const std::vector<Case> refused = {
      {"no lease id", {{"id", "P"}, {"selection", selection}}},
      {"an earlier lease", {{"id", "P"}, {"selection", selection}, {"leaseID", oldLease}}},
      {"in the background", {{"id", "P"}, {"selection", selection}, {"leaseID", lease}}, false},
  };
  for (const Case& c : refused) {
    // Set from every row, so a row that puts the app in the background does not affect the next
    // one.
    p.fakes.application.active = c.active;
    EXPECT_EQ(only(p.send("copyCard", c.payload)).error, kSelectionTimeOver) << c.name;
  }
  // The last refused row left the app inactive, and the successful copy below needs it active
  // again.
  p.fakes.application.active = true;
  EXPECT_EQ(p.pasteboard().count, 0);

  EXPECT_EQ(
      only(p.send("copyCard", {{"id", "P"}, {"selection", selection}, {"leaseID", lease}})).result,
      Json(true));
  EXPECT_EQ(p.pasteboard().text, "1234");
  // A "selection" that is present but null is not the same as a missing one: it must not fall back
  // to copying the whole memo.
  EXPECT_EQ(
      only(p.send("copyCard", {{"id", "P"}, {"selection", nullptr}, {"leaseID", lease}})).error,
      kSelectionChangedText)
      << "null passes the lease checks and is refused by the selection rule";

  // Once the lease ran out its id no longer copies, and nothing asks.
  p.fakes.clock.advance(Duration(301));
  // The very payload that copied "1234" above is refused now, so the passing of time is the one
  // thing that changed.
  EXPECT_EQ(
      only(p.send("copyCard", {{"id", "P"}, {"selection", selection}, {"leaseID", lease}})).error,
      kSelectionTimeOver);
  // Both dialogs came from the two reveals. Refused or granted, the selection copies added none.
  EXPECT_EQ(p.dialogs(), 2);
}

} // namespace
} // namespace zindle::protected_card_commands_test
