// Locking withdraws everything protected at once, whatever the reason, and the
// pending request hears last; "lockCard" ends one card's lease and editors; an
// editor whose card moved on closes with the next publication.
#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "support/protected_app.h"
#include "windows/card_windows_controller.h"

#include <gtest/gtest.h>

namespace zindle::locking_test {
namespace {

using Reason = ProtectionController::ProtectedLockReason;

// Two protected cards, so a test can end one and check that the other keeps its lease and editor.
struct Locking : test::ProtectedApp {
  Locking() {
    protect("A");
    protect("B");
  }
  // An open protected editor of `id` under `token`, as a presenter opens it.
  std::shared_ptr<ProtectedEditSession> openEditor(const std::string& token,
                                                   const std::string& id) {
    // The id must name a protected card, since the revision is dereferenced without a check.
    const std::string revision = *cards().protectedCards().protectedRevision(id);
    auto session = std::make_shared<ProtectedEditSession>(id, revision, test::protectionKey(),
                                                          app->protection().state().accessGate);
    NativeCardWindow::Options options;
    options.card = {{"id", id}, {"type", "text"}, {"protected", true}, {"value", "v"}};
    options.editing = true;
    // An open editor is recorded in two places, the protection controller and the window list,
    // under the same token. Closing has to remove both, or one would keep an entry for an editor
    // that is gone. The action holds a plain pointer to the fixture, which must outlive the
    // window.
    options.actions.closed = [this, token] {
      app->protection().protectedEditors().erase(token);
      app->cardWindows().stateForTesting().cardWindows.removeValue(token);
    };
    app->cardWindows().stateForTesting().cardWindows.set(
        token, NativeCardWindow::make(app->cardWindows().cardWindowServices(), std::move(options)));
    // Stores the revision and the read request generation as they are at opening. A later
    // publication closes the editor when either has moved on. The session is shared with the
    // caller, so a test can ask it about the key after this record is erased.
    app->protection().protectedEditors()[token] = {
        id, revision, app->readAccess().readRequestGeneration(id), session};
    return session;
  }
};

TEST(Locking, EveryReasonLeavesNothingOpenBeforeThePendingRequestHears) {
  for (const Reason reason :
       {Reason::manual, Reason::hidden, Reason::system, Reason::inactive, Reason::expired}) {
    SCOPED_TRACE(ProtectionController::lockMessage(reason));
    Locking l;
    // Builds up one of each thing a lock must withdraw: a read lease, a clipboard copy, an editor,
    // an open sheet and, last, a request still waiting for authentication.
    l.send("revealProtectedCard", {{"id", "A"}});
    l.authenticate();
    // Copied out of the store, so that its key can still be asked for once the lock has emptied
    // the sessions.
    const auto lease = *l.app->readAccess().readSessions().stored("A");
    ASSERT_TRUE(l.app->readAccess().copyProtected("값", &lease));
    const auto editor = l.openEditor("editor-b", "B");
    int sheetAnswers = 0;
    // The lock is to answer the sheet with cancel. Counting the answers also catches a sheet that
    // is answered twice.
    l.fakes.sheets.beginOpenPanel(*l.fakes.panel(), {}, [&](long response, auto) {
      EXPECT_EQ(response, sheet_response::cancel);
      ++sheetAnswers;
    });
    // Taken before the lock, so the gate refusing it afterwards shows that tickets already handed
    // out die too.
    const AccessGate::Ticket ticket = l.app->protection().state().accessGate->ticket();

    // Stays empty if the request is never answered, and the comparison with the lock message after
    // the lock would then fail. Without it, the checks inside the callback could be skipped
    // unnoticed.
    std::optional<std::string> heard;
    l.app->protection().withProtectedKey("다른 기능", [&](KeyResult result) {
      heard = std::get<Failure>(result).description();
      // Everything is locked by the time the request hears.
      EXPECT_EQ(l.app->readAccess().readSessions().size(), 0u);
      EXPECT_FALSE(l.app->protection().state().accessGate->accepts(ticket));
      EXPECT_FALSE(l.app->protection().authenticating());
      EXPECT_FALSE(editor->holdsKey());
      EXPECT_FALSE(l.app->cardWindows().state().cardWindows.hasProtectedWindows());
      EXPECT_EQ(sheetAnswers, 1);
      EXPECT_EQ(l.fakes.fakePasteboard.text, std::nullopt);
      EXPECT_EQ(l.heard("quovin-lock"), 1);
    });
    // The dialog shows that the request is really pending. A request refused at once would have
    // run the callback before the lock.
    ASSERT_TRUE(l.dialogOpen());
    l.app->protection().lockProtected(reason);
    EXPECT_EQ(heard, ProtectionController::lockMessage(reason));
    EXPECT_TRUE(l.app->protection().state().protectedEditors.empty());
    EXPECT_EQ(lease.key.get(), nullptr);
    EXPECT_TRUE(l.shieldShown());
    EXPECT_GE(l.fakes.fakePasteboard.primaryReleases, 1);
  }
}

TEST(Locking, NothingOpenStillTellsThePageAndLeavesTheShield) {
  Locking l;
  // With nothing protected open, the page still hears the lock once, but the shield stays down,
  // unlike in the test above.
  l.send("lockProtected");
  EXPECT_EQ(l.heard("quovin-lock"), 1);
  EXPECT_FALSE(l.shieldShown());
  EXPECT_TRUE(l.remaskQuestions().empty());
}

TEST(Locking, LockCardEndsOneCardOnlyAndRefusesOrdinaryOnes) {
  Locking l;
  // An ordinary card that does exist. Locking it must give the same error as an unknown id.
  l.cards().upsertUnprotected({{"id", "plain"}, {"type", "text"}, {"title", "t"}, {"value", "v"}});
  l.send("revealAllProtectedCards");
  l.authenticate();
  const auto editorA = l.openEditor("editor-a", "A");
  const auto editorB = l.openEditor("editor-b", "B");

  // In turn: an ordinary card, an unknown id, an id that is not a string, and no id at all.
  for (const Json& payload :
       {Json{{"id", "plain"}}, Json{{"id", "nope"}}, Json{{"id", 1}}, Json::object()}) {
    const auto& answers = l.send("lockCard", payload);
    EXPECT_EQ(answers.only().error, "보호 카드를 찾지 못했어요.") << payload;
  }
  // The refusals must have had no effect: both leases and both editors are still there, and the
  // ordinary card's generation was not advanced.
  EXPECT_EQ(l.app->readAccess().readSessions().size(), 2u);
  EXPECT_EQ(l.app->readAccess().readRequestGeneration("plain"), 0u);
  EXPECT_EQ(l.app->protection().state().protectedEditors.size(), 2u);

  EXPECT_EQ(l.send("lockCard", {{"id", "A"}}).only().result, Json(true));
  EXPECT_EQ(l.app->readAccess().readSessions().stored("A"), nullptr);
  EXPECT_NE(l.app->readAccess().readSessions().stored("B"), nullptr);
  EXPECT_FALSE(editorA->holdsKey());
  EXPECT_TRUE(editorB->holdsKey());
  EXPECT_EQ(l.app->protection().state().protectedEditors.size(), 1u);
  EXPECT_EQ(l.app->readAccess().readRequestGeneration("A"), 1u);
  // The page event stands for a lock of everything, so ending a single card must not send it.
  EXPECT_EQ(l.heard("quovin-lock"), 0);
}

TEST(Locking, APublicationClosesEditorsOfANewRevisionOrGeneration) {
  Locking l;
  const auto editorA = l.openEditor("editor-a", "A");
  const auto editorB = l.openEditor("editor-b", "B");
  const auto other = l.openEditor("editor-b2", "B");
  // A publication with nothing changed closes nothing, so the closings below come from the changes
  // made in between.
  l.app->panel().publishState(false);
  EXPECT_EQ(l.app->protection().state().protectedEditors.size(), 3u);

  // A gets a new revision by being saved again. B keeps its revision and only its generation
  // advances, which must be enough, and it reaches both editors of that card.
  l.protect("A", "다른 창에서 저장");
  l.app->readAccess().advanceReadRequestGeneration("B");
  l.app->panel().publishState(false);
  EXPECT_FALSE(editorA->holdsKey());
  EXPECT_FALSE(editorB->holdsKey());
  EXPECT_FALSE(other->holdsKey());
  EXPECT_TRUE(l.app->protection().state().protectedEditors.empty());
}

} // namespace
} // namespace zindle::locking_test
