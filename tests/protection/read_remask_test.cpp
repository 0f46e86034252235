// Re-masking after read leases end: the barrier that only the answer to the latest
// question clears, the question put to the page, the privacy shield that stays up
// until the page confirmed and the panel is on screen, and the expiry timer.
#include "protection/read_remask_barrier.h"

#include "bridge/panel_controller.h"
#include "protection/read_access.h"
#include "support/protected_app.h"
#include "windows/card_windows_controller.h"

#include <gtest/gtest.h>

#include <limits>

namespace zindle::read_remask_test {
namespace {

using Revoked = ProtectedReadSessions::Revoked;

// Runs the barrier alone, without page or panel. A recorded revocation stays pending, and requires
// the shield, until acknowledge() accepts an answer.
TEST(ReadRemaskBarrier, OnlyASuccessfulAnswerToTheLatestQuestionClearsIt) {
  ReadRemaskBarrier barrier;
  barrier.record({});
  EXPECT_FALSE(barrier.requiresShield());
  EXPECT_FALSE(barrier.request());
  EXPECT_EQ(barrier.generation(), 0u) << "an empty list starts no generation";

  // The same lease reported twice is kept once, so the first question has a single entry and
  // generation 1.
  barrier.record({{"A", "L1"}, {"A", "L1"}});
  const auto first = barrier.request();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->generation, 1u);
  EXPECT_EQ(first->revoked, (std::vector<Revoked>{{"A", "L1"}})) << "one entry per lease";

  // A's lease is already pending and is not added again, so the second question lists two leases.
  // Recording starts generation 2, which makes the first question outdated.
  barrier.record({{"B", "L2"}, {"A", "L1"}});
  const auto second = barrier.request();
  EXPECT_EQ(second->generation, 2u);
  EXPECT_EQ(second->revoked.size(), 2u);

  // The first question did not name B, so accepting its answer would lower the shield while B's
  // value may still be on the page. A failed answer keeps the question open, so the same one can
  // succeed later.
  EXPECT_FALSE(barrier.acknowledge(*first, true)) << "an older question";
  EXPECT_FALSE(barrier.acknowledge(*second, false)) << "not confirmed";
  EXPECT_TRUE(barrier.requiresShield());
  EXPECT_TRUE(barrier.acknowledge(*second, true));
  EXPECT_FALSE(barrier.requiresShield());
  EXPECT_FALSE(barrier.acknowledge(*second, true)) << "nothing pending any more";

  // The counter starts at its largest value, so one record wraps it to 0. A question of generation
  // 0 must still be answerable, so 0 cannot be used to mean that nothing is pending.
  ReadRemaskBarrier wrapping(std::numeric_limits<std::uint64_t>::max());
  wrapping.record({{"A", "L1"}});
  EXPECT_EQ(wrapping.generation(), 0u);
  EXPECT_TRUE(wrapping.acknowledge(*wrapping.request(), true));
}

// Two protected cards and short ways to give them leases and end these. Leases are granted in the
// table directly, so no test here goes through a password dialog.
struct Remask : test::ProtectedApp {
  Remask() {
    protect("A");
    protect("B");
  }
  // A lease for `id` as a reveal grants it.
  ProtectedReadSessions::Entry lease(const std::string& id) {
    auto entry = app->readAccess().readSessions().grant(
        id, *cards().protectedCards().protectedRevision(id), test::protectionKey());
    // Granting in the table does not start the expiry timer by itself. Without this call the timer
    // test below would wait for a timer that was never set.
    app->readAccess().scheduleReadSessionExpiry();
    return entry;
  }
  void revoke(const std::string& id) {
    // Two steps that belong together: invalidate() takes the leases out of the table and returns
    // them, and revokeReadSessions() carries out what follows for the page, the shield and the
    // pasteboard.
    app->readAccess().revokeReadSessions(app->readAccess().readSessions().invalidate(id));
    settle();
  }
};

TEST(ReadRevocationSteps, AnEmptyRevocationNeitherShieldsNorAsks) {
  Remask r;
  r.app->readAccess().revokeReadSessions({});
  r.settle();
  EXPECT_FALSE(r.shieldShown());
  EXPECT_TRUE(r.remaskQuestions().empty());
  EXPECT_EQ(r.fakes.fakePasteboard.primaryReleases, 0);
}

TEST(ReadRevocationSteps, TheQuestionIsCompactJsonOfEachLeaseOnce) {
  Remask r;
  r.holdRemask = true;
  const auto a = r.lease("A");
  r.revoke("A");
  ASSERT_EQ(r.web().evaluated.size(), 1u);
  // Compared as text, so the order of the members and the absence of spaces count as well.
  EXPECT_EQ(r.web().evaluated[0],
            "window.quovinRemaskReads([{\"id\":\"A\",\"leaseID\":\"" + a.leaseID + "\"}])");
  EXPECT_TRUE(r.shieldShown());
  EXPECT_EQ(r.fakes.fakePasteboard.primaryReleases, 1) << "a selection may hold the value";

  // Unanswered, the next revocation asks for both.
  const auto b = r.lease("B");
  r.revoke("B");
  const Json expected = {{{"id", "A"}, {"leaseID", a.leaseID}},
                         {{"id", "B"}, {"leaseID", b.leaseID}}};
  Json asked = r.remaskQuestions().back();
  // The order of the two leases in the question is not part of the rule. JSON arrays compare by
  // position, so both sides are sorted first.
  std::sort(asked.begin(), asked.end());
  Json sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(asked, sorted);

  // Only the answer to the second question lowers the shield.
  r.answerRemask(true);
  EXPECT_TRUE(r.shieldShown());
  // The first answer was also true, but it belonged to the question that named A alone. This one
  // covers both leases.
  r.answerRemask(true);
  EXPECT_FALSE(r.shieldShown());
}

TEST(ReadRevocationSteps, AnythingButABooleanTrueLeavesTheShieldUp) {
  // The text "true" and the number 1 would pass a loose test of truth, so they check that the type
  // is looked at too. The empty optional stands for a script that failed.
  const std::vector<std::optional<Json>> answers = {Json(false), Json("true"), Json(1),
                                                    Json::object(), std::nullopt};
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer ? answer->dump() : "a failed script");
    Remask r;
    r.remaskAnswer = answer;
    r.lease("A");
    r.revoke("A");
    EXPECT_TRUE(r.shieldShown());

    // Asked again when the panel comes back, with the lease still pending.
    r.remaskAnswer = true;
    // Showing the panel puts the pending question again. The second question has to equal the
    // first, which shows that the refused answer lost none of the leases.
    r.app->panel().showInfo();
    r.settle();
    EXPECT_EQ(r.remaskQuestions().size(), 2u);
    EXPECT_EQ(r.remaskQuestions()[1], r.remaskQuestions()[0]);
    EXPECT_FALSE(r.shieldShown());
  }
}

TEST(ReadRevocationSteps, AConfirmationWhileHiddenLowersTheShieldOnlyWhenShown) {
  Remask r;
  r.holdRemask = true;
  r.lease("A");
  r.revoke("A");
  // Hiding comes before the answer, so the page confirms while the panel is off screen. The
  // confirmation is remembered, and showing the panel then lowers the shield without a second
  // question.
  r.app->panel().hideInfo();
  r.answerRemask(true);
  EXPECT_TRUE(r.shieldShown());

  r.app->panel().showInfo();
  r.settle();
  EXPECT_FALSE(r.shieldShown());
  EXPECT_EQ(r.remaskQuestions().size(), 1u) << "nothing is asked again";
}

TEST(ReadRevocationSteps, AFreshPageLowersAStuckShield) {
  Remask r;
  r.remaskAnswer = std::nullopt; // the function was missing
  r.lease("A");
  r.revoke("A");
  ASSERT_TRUE(r.shieldShown());

  r.remaskAnswer = true;
  // Loading gives a new page that can answer. It lowers the shield without the panel being hidden
  // and shown again.
  r.web().finishLoad();
  r.settle();
  EXPECT_FALSE(r.shieldShown());
}

TEST(ReadRevocationSteps, TheExpiryTimerEndsALeaseAtItsDeadline) {
  Remask r;
  EXPECT_FALSE(r.app->readAccess().state().readSessionExpiry) << "no lease, no timer";
  const auto a = r.lease("A");
  // One millisecond before the 300 seconds are over the lease is still stored. The next step of
  // 0.001 reaches the deadline itself, which already counts as expired.
  r.fakes.scheduler.advance(Duration(299.999));
  r.settle();
  EXPECT_NE(r.app->readAccess().readSessions().stored("A"), nullptr);
  EXPECT_FALSE(r.shieldShown());

  r.fakes.scheduler.advance(Duration(0.001));
  r.settle();
  EXPECT_EQ(r.app->readAccess().readSessions().stored("A"), nullptr);
  // a is a copy taken before the expiry, and its key is gone too, because copies of a lease share
  // one key.
  EXPECT_EQ(a.key.get(), nullptr);
  EXPECT_EQ(r.remaskQuestions().size(), 1u);
  EXPECT_FALSE(r.app->readAccess().state().readSessionExpiry);
}

TEST(ReadRevocationSteps, ALeaseTakesItsCopySheetsAndWindowsAlong) {
  Remask r;
  const auto a = r.lease("A");
  const auto b = r.lease("B");

  // A's copy was replaced by another application's: that one stays.
  ASSERT_TRUE(r.app->readAccess().copyProtected("A의 값", &a));
  // The pasteboard now holds text that does not come from the lease. Ending A's lease must not
  // clear it, while B's copy below is untouched and is cleared.
  r.fakes.fakePasteboard.foreignCopy("다른 앱");
  r.revoke("A");
  EXPECT_EQ(r.fakes.fakePasteboard.text, "다른 앱");

  ASSERT_TRUE(r.app->readAccess().copyProtected("B의 값", &b));
  int ended = 0;
  // The counter shows that the sheet is ended exactly once, and the response that it is closed as
  // a cancel and not as a choice of the user.
  auto sheet = r.fakes.sheets.beginAlert(*r.fakes.panel(), {}, [&](long response, auto) {
    EXPECT_EQ(response, sheet_response::cancel);
    ++ended;
  });
  r.app->readAccess().registerReadSheet(sheet, &b);
  NativeCardWindow::Options options;
  options.card = {{"id", "B"}, {"type", "text"}, {"protected", true}};
  // The window is entered by hand in both tables: the windows by their id, and the lease with the
  // ids of the windows it opened. Ending the lease has to clear both.
  r.app->cardWindows().stateForTesting().cardWindows.set(
      "window-b",
      NativeCardWindow::make(r.app->cardWindows().cardWindowServices(), std::move(options)));
  r.app->cardWindows().stateForTesting().readSessionWindows["" + b.leaseID] = {"window-b"};

  r.revoke("B");
  EXPECT_EQ(r.fakes.fakePasteboard.text, std::nullopt);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(r.app->readAccess().removeReadSheet(sheet, &b)) << "its late answer is ignored";
  EXPECT_TRUE(r.app->cardWindows().state().cardWindows.empty());
  EXPECT_TRUE(r.app->cardWindows().state().readSessionWindows.empty());
}

} // namespace
} // namespace zindle::read_remask_test
