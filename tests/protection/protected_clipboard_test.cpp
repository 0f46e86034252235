// Protected copies through the controller over the fake pasteboard and the manual
// scheduler: how long a copy stays, whose content is withdrawn, and that the record
// is forgotten at every clear.
#include "app/app_delegate.h"

#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "support/app_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zindle::protected_clipboard_test {
namespace {

constexpr const char* kSecret = "비밀 값 1";

struct Copies : test::AppHarness {
  // Timers of the controller's own, before any copy.
  const std::size_t timersAtStart = fakes.scheduler.activeTimers();

  test::FakePasteboard& board() { return fakes.fakePasteboard; }
  void advance(double seconds) { fakes.scheduler.advance(Duration(seconds)); }
  // Both are asked for, since a copy with the right text but without the concealed mark does not
  // count as a protected one.
  bool holdsCopy() { return board().text == kSecret && board().concealed; }
  // No change count, past, present or next, is taken for a protected copy.
  bool ownsNothing() const {
    // Goes one past the present count, so a record that would claim the next write is caught as
    // well. With a count of 3, it asks about 0 to 4.
    for (long count = 0; count <= fakes.fakePasteboard.count + 1; ++count)
      if (app->readAccess().state().protectedClipboard.owns(count))
        return false;
    return !app->readAccess().state().protectedClipboard.leaseID;
  }
  // Grants a lease directly, without an authentication, for tests that only need something a copy
  // can hang on.
  ProtectedReadSessions::Entry lease(const std::string& card) {
    return app->readAccess().readSessions().grant(card, "r1",
                                                  SecretBytes(std::vector<std::uint8_t>(32, 1)));
  }
};

TEST(ProtectedClipboard, TheLifetimeIsClampedToBetweenAMillisecondAndThirtySeconds) {
  struct Case {
    const char* name;
    double lifetime, lasts;
  };
  // Zero and negative lifetimes rise to a millisecond, so such a copy still goes away by its
  // timer. NaN gets a row of its own because every ordering comparison with it is false, and a
  // plain clamp could let it through; it must end as 30 s, like infinity.
  const Case cases[] = {
      {"120", 120, 30},
      {"30", 30, 30},
      {"12", 12, 12},
      {"0", 0, 0.001},
      {"-5", -5, 0.001},
      {"NaN", std::nan(""), 30},
      {"+inf", std::numeric_limits<double>::infinity(), 30},
  };
  Copies c;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(c.app->readAccess().copyProtected(kSecret, std::nullopt, test.lifetime));
    EXPECT_TRUE(c.holdsCopy());
    EXPECT_TRUE(c.app->readAccess().state().protectedClipboard.owns(c.board().count));
    // Checks at 99% and then 101% of the expected time. For 30 s that is 29.7 and 30.3, and for a
    // millisecond 0.99 ms and 1.01 ms.
    c.advance(test.lasts * 0.99);
    EXPECT_TRUE(c.holdsCopy()) << "still there just before";
    c.advance(test.lasts * 0.02);
    EXPECT_EQ(c.board().text, std::nullopt) << "gone just after";
    // One controller serves all the rows, so each must leave no record behind for the next.
    EXPECT_TRUE(c.ownsNothing());
  }
}

TEST(ProtectedClipboard, ACopyUnderALeaseLastsWhatIsLeftOfIt) {
  Copies c;
  const auto lease = c.lease("card");
  // 288 of the lease's 300 s are gone, which leaves 12, less than the usual 30. The copy is still
  // there at 11.9 s and gone at 12.1.
  c.fakes.clock.advance(Duration(288));
  ASSERT_TRUE(c.app->readAccess().copyProtected(kSecret, &lease));
  EXPECT_EQ(c.app->readAccess().state().protectedClipboard.leaseID, lease.leaseID);
  c.advance(11.9);
  EXPECT_TRUE(c.holdsCopy());
  c.advance(0.2);
  EXPECT_FALSE(c.board().text);

  // The lease has run out by now. A copy made without one is not tied to it and gets the full 30
  // s.
  ASSERT_TRUE(c.app->readAccess().copyProtected(kSecret, nullptr));
  EXPECT_EQ(c.app->readAccess().state().protectedClipboard.leaseID, std::nullopt);
  c.advance(29.9);
  EXPECT_TRUE(c.holdsCopy()) << "without a lease, 30 s";
  c.advance(0.2);
  EXPECT_FALSE(c.board().text);
}

TEST(ProtectedClipboard, TheEndOfItsLeaseWithdrawsTheCopy) {
  Copies c;
  const auto mine = c.lease("mine");
  const auto other = c.lease("other");
  ASSERT_TRUE(c.app->readAccess().copyProtected(kSecret, &mine));

  // `invalidate` ends the sessions of a card and returns them, and `revokeReadSessions` then
  // withdraws what hung on them. Both steps are needed for the copy to go.
  c.app->readAccess().revokeReadSessions(c.app->readAccess().readSessions().invalidate("other"));
  EXPECT_TRUE(c.holdsCopy()) << "another lease's end leaves it";
  c.app->readAccess().revokeReadSessions(c.app->readAccess().readSessions().invalidate("mine"));
  EXPECT_FALSE(c.board().text);
  EXPECT_TRUE(c.ownsNothing());
  EXPECT_EQ(c.fakes.scheduler.activeTimers(), c.timersAtStart) << "its timer went with it";
}

TEST(ProtectedClipboard, AnotherApplicationsCopyIsLeftAlone) {
  Copies c;
  ASSERT_TRUE(c.app->readAccess().copyProtected(kSecret, std::nullopt, 30));
  // The other application's write moves the pasteboard past the recorded count. When the timer
  // fires at 30 s, the content is no longer the controller's to clear.
  c.board().foreignCopy("다른 앱");
  c.advance(30);
  EXPECT_EQ(c.board().text, "다른 앱");
  EXPECT_EQ(c.board().clears, 0);
  EXPECT_TRUE(c.ownsNothing()) << "the record is forgotten all the same";

  // Nor does a later protected copy touch it before writing its own.
  ASSERT_TRUE(c.app->readAccess().copyProtected(kSecret, std::nullopt, 30));
  EXPECT_EQ(c.board().clears, 0);
}

TEST(ProtectedClipboard, ASecondCopyWithdrawsTheFirstAtOnceAndKeepsOneTimer) {
  Copies c;
  ASSERT_TRUE(c.app->readAccess().copyProtected("첫째", std::nullopt, 30));
  c.advance(10);
  // The first copy would end at 30 s. The second, made at 10 s, lasts until 40: at 39.9 it is
  // still there, which a leftover first timer would have prevented, and at 40.1 it is gone.
  ASSERT_TRUE(c.app->readAccess().copyProtected(kSecret, std::nullopt, 30));
  EXPECT_EQ(c.board().clears, 1) << "the first was withdrawn before the second was written";
  EXPECT_TRUE(c.holdsCopy());
  EXPECT_EQ(c.fakes.scheduler.activeTimers(), c.timersAtStart + 1);
  c.advance(29.9);
  EXPECT_TRUE(c.holdsCopy()) << "the first copy's timer is gone";
  c.advance(0.2);
  EXPECT_EQ(c.board().clears, 2);
}

TEST(ProtectedClipboard, TheTimerFiresWhileAModalRuns) {
  Copies c;
  ASSERT_TRUE(c.app->readAccess().copyProtected(kSecret, std::nullopt, 5));
  {
    // The scheduler counts as running a modal until the end of this block. A timer held back until
    // then would leave the secret on the pasteboard for as long as a dialog stays open.
    ModalScope modal(c.fakes.scheduler);
    c.advance(5);
    EXPECT_FALSE(c.board().text);
  }
}

TEST(ProtectedClipboard, EveryClearForgetsTheRecord) {
  struct Case {
    const char* name;
    std::function<void(Copies&)> clear;
    bool withdrawn;
  };
  // `withdrawn` says whether the pasteboard itself is cleared. In the last row it is not, because
  // the content belongs to another application, yet the record and the timer must go all the same.
  const Case cases[] = {
      {"the timer", [](Copies& c) { c.advance(30); }, true},
      {"an explicit clear", [](Copies& c) { c.app->readAccess().clearProtectedClipboard(); }, true},
      {"a lock",
       [](Copies& c) {
         c.app->protection().lockProtected(ProtectionController::ProtectedLockReason::manual);
       },
       true},
      {"a foreign copy, then a lock",
       [](Copies& c) {
         c.board().foreignCopy("다른 앱");
         c.app->protection().lockProtected(ProtectionController::ProtectedLockReason::system);
       },
       false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Copies c;
    ASSERT_TRUE(c.app->readAccess().copyProtected(kSecret, std::nullopt, 30));
    test.clear(c);
    EXPECT_TRUE(c.ownsNothing());
    EXPECT_EQ(c.board().clears, test.withdrawn ? 1 : 0);
    // True of the last row too, since the pasteboard then holds the other application's text.
    EXPECT_FALSE(c.holdsCopy());
    EXPECT_EQ(c.fakes.scheduler.activeTimers(), c.timersAtStart);
  }
}

TEST(ProtectedClipboard, ARefusedCopyRecordsNothing) {
  Copies c;
  c.board().foreignCopy("다른 앱");
  // Set after the foreign copy, so the pasteboard already has content and a count that a record
  // made in spite of the refusal could wrongly claim.
  c.board().refuseWrites = true;
  EXPECT_FALSE(c.app->readAccess().copyProtected(kSecret, std::nullopt, 30));
  EXPECT_TRUE(c.ownsNothing());
  EXPECT_EQ(c.fakes.scheduler.activeTimers(), c.timersAtStart);
  c.app->readAccess().clearProtectedClipboard();
  EXPECT_EQ(c.board().text, "다른 앱") << "the count named the other application's copy";
}

} // namespace
} // namespace zindle::protected_clipboard_test
