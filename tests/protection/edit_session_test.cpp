// The edit lease of a protected editor over a fake clock: what each question
// answers in every standing of the lease and the application, and when the key is
// wiped for good.
#include "protection/edit_session.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace zindle::edit_session_test {
namespace {

// Each call builds a fresh, equal value, so a test can still compare the session's key with it
// after another copy has been wiped.
SecretBytes editKey() {
  return SecretBytes(std::vector<std::uint8_t>(32, 0x5a));
}

// Members are initialised in the order they are declared: the gate reads the clock and the session
// takes the gate, so the three must stay in this order.
struct Editor {
  test::FakeClock clock;
  std::shared_ptr<AccessGate> gate = std::make_shared<AccessGate>(clock);
  ProtectedEditSession session{"card", "r1", editKey(), gate};
};

TEST(EditSession, AnswersAndKeepsOrWipesItsKey) {
  struct Lease {
    const char* name;
    std::function<void(Editor&)> before;
    std::optional<std::string> revision;
    bool good;
  };
  // Each bad row differs from "good" in one way. "expired" adds 300 s to the 100 s every row has
  // already run, so the lease is asked about 400 s after it opened, past its 300 s.
  const Lease leases[] = {
      {"good", [](Editor&) {}, "r1", true},
      {"gate revoked", [](Editor& e) { e.gate->revoke(); }, "r1", false},
      {"no revision", [](Editor&) {}, std::nullopt, false},
      {"revision changed", [](Editor&) {}, "r2", false},
      {"expired", [](Editor& e) { e.clock.advance(Duration(300)); }, "r1", false},
  };
  struct App {
    const char* name;
    bool active, window;
  };
  const App apps[] = {
      {"in front", true, true}, {"inactive", false, true}, {"no window", true, false}};
  enum class Question { isValid, authorizedKey, extend };
  for (const Lease& lease : leases)
    for (const App& app : apps)
      for (const Question question :
           {Question::isValid, Question::authorizedKey, Question::extend}) {
        SCOPED_TRACE(std::string(lease.name) + ", " + app.name + ", question " +
                     std::to_string(static_cast<int>(question)));
        // A fresh editor for each combination, because a question put to a bad lease costs the
        // session its key, and the next question would then meet that loss instead of its own
        // case.
        Editor e;
        // Moves time on so that an extension shows. With no time gone, the new deadline of now +
        // 300 would equal the old one, and the ticket comparison below could not tell a granted
        // extension from a refused one.
        e.clock.advance(Duration(100));
        lease.before(e);
        const AccessGate::Ticket ticket = e.session.ticket();
        const bool answers = lease.good && app.active && app.window;
        switch (question) {
        case Question::isValid:
          EXPECT_EQ(e.session.isValid(lease.revision, app.active, app.window), answers);
          break;
        case Question::authorizedKey: {
          const SecretBytes* key = e.session.authorizedKey(lease.revision, app.active, app.window);
          EXPECT_EQ(key != nullptr, answers);
          if (key) {
            EXPECT_EQ(*key, editKey());
          }
          break;
        }
        case Question::extend:
          EXPECT_EQ(e.session.extend(lease.revision, app.active, app.window), answers);
          EXPECT_EQ(e.session.ticket() == ticket, !answers) << "only a granted extension";
          break;
        }
        // The key depends on the lease alone. An inactive application or a missing window gets a
        // refusal, but the key stays for when the user comes back.
        EXPECT_EQ(e.session.holdsKey(), lease.good) << "a lease no longer good wipes the key";
        if (!lease.good) {
          // Asked with the right revision and the application in front, so only the lost key can
          // explain the refusal, even in the rows that failed on the revision.
          EXPECT_FALSE(e.session.isValid("r1", true, true)) << "and never answers again";
        } else if (!answers) {
          EXPECT_TRUE(e.session.isValid("r1", true, true)) << "back in front, it answers";
        }
      }
}

TEST(EditSession, AnExtensionIsAFullLifetimeFromNow) {
  Editor e;
  // 290 of the 300 s are used. The extension then gives 300 and not 310: the 10 s left are
  // replaced, not added to.
  e.clock.advance(Duration(290));
  EXPECT_DOUBLE_EQ(e.session.remaining(), 10);
  ASSERT_TRUE(e.session.extend("r1", true, true));
  EXPECT_DOUBLE_EQ(e.session.remaining(), 300);
  EXPECT_EQ(e.session.ticket().deadline, e.clock.uptime().count() + 300);
}

TEST(EditSession, RemainingIsZeroOnceTheKeyIsGone) {
  Editor invalidated;
  // The clock has not moved, so the zero comes from the missing key and not from the deadline.
  invalidated.session.invalidate();
  EXPECT_EQ(invalidated.session.remaining(), 0) << "the ticket still has time";
  EXPECT_FALSE(invalidated.session.isValid("r1", true, true));

  Editor ranOut;
  ranOut.clock.advance(Duration(300));
  EXPECT_EQ(ranOut.session.remaining(), 0);
  EXPECT_FALSE(ranOut.session.holdsKey()) << "reaching 0 wipes the key";
}

TEST(EditSession, KeepsAKeyOfItsOwn) {
  Editor e;
  SecretBytes original = editKey();
  ProtectedEditSession other("card", "r1", original, e.gate);
  // Wiped after the session was built from it. A session that shared these bytes would hand out a
  // wiped key below.
  original.wipe();
  ASSERT_NE(other.authorizedKey("r1", true, true), nullptr);
  EXPECT_EQ(*other.authorizedKey("r1", true, true), editKey());
  // Same card, revision and gate, yet each session is a lease of its own.
  EXPECT_NE(other.leaseID(), e.session.leaseID());
}

} // namespace
} // namespace zindle::edit_session_test
