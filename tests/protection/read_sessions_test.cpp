// The read-lease table over a fake clock: reuse, validity, the operations that end
// leases and what they return, the reveal-all batch, and the lease's key, which no
// copy of a lease keeps once the lease has ended.
#include "protection/read_sessions.h"

#include "base/uuid.h"
#include "protection/edit_session.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <map>

namespace zindle::read_sessions_test {
namespace {

using Entry = ProtectedReadSessions::Entry;
using Revoked = ProtectedReadSessions::Revoked;
using BatchCard = ProtectedReadSessions::BatchCard;
using BatchFailure = ProtectedReadSessions::BatchFailure;

// A 32-byte key filled with one value. Different values let a test tell which of two keys a lease
// ended up with.
SecretBytes keyOf(std::uint8_t byte) {
  return SecretBytes(std::vector<std::uint8_t>(32, byte));
}

// The members depend on their order: the gate is built from the clock and the table from the gate,
// and C++ initialises members as they are declared. Moving the clock therefore changes what the
// gate accepts.
struct Table {
  test::FakeClock clock;
  std::shared_ptr<AccessGate> gate = std::make_shared<AccessGate>(clock);
  ProtectedReadSessions sessions{gate};

  Entry grant(const std::string& card, const std::string& revision, std::uint8_t key = 7) {
    return sessions.grant(card, revision, keyOf(key));
  }
  void advance(double seconds) { clock.advance(Duration(seconds)); }
};

TEST(ReadSessions, AGrantIsReusedButNeverExtended) {
  Table t;
  const Entry first = t.grant("A", "r1", 1);
  EXPECT_EQ(canonicalUuid(first.leaseID), first.leaseID) << "an upper-case UUID";
  ASSERT_NE(first.key.get(), nullptr);
  EXPECT_EQ(*first.key.get(), keyOf(1));
  EXPECT_DOUBLE_EQ(t.sessions.remaining(first), 300);

  t.advance(100);
  // The second grant offers another key, but the lease for A at r1 is still valid and is returned
  // as it is. After 100 of its 300 seconds, 200 are left.
  const Entry second = t.grant("A", "r1", 2);
  EXPECT_EQ(second.leaseID, first.leaseID);
  EXPECT_EQ(second.ticket, first.ticket);
  EXPECT_EQ(*second.key.get(), keyOf(1)) << "the lease keeps its key";
  EXPECT_DOUBLE_EQ(t.sessions.remaining(second), 200);
  EXPECT_TRUE(t.sessions.pendingRevocations().empty());
}

// Three reasons why a grant cannot reuse the stored lease. In each the old one is replaced and
// waits in a queue until an ending operation hands it out.
TEST(ReadSessions, AReplacedLeaseComesFirstFromExpire) {
  struct Case {
    const char* name;
    std::function<void(Table&)> between;
    const char* revision;
  };
  const Case cases[] = {
      {"another revision", [](Table&) {}, "r2"},
      {"an expired ticket", [](Table& t) { t.advance(300); }, "r1"},
      {"an older gate generation", [](Table& t) { t.gate->revoke(); }, "r1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table t;
    const Entry old = t.grant("A", "r1");
    // B shows the order. With the expired ticket and the revoked gate, expire() ends B's lease
    // too, and A's replaced one must still come before it. With the new revision B stays, so only
    // the front is compared.
    t.grant("B", "r1");
    c.between(t);
    const Entry replacement = t.grant("A", c.revision);
    EXPECT_NE(replacement.leaseID, old.leaseID);
    EXPECT_EQ(t.sessions.pendingRevocations(), (std::vector<Revoked>{{"A", old.leaseID}}));
    const std::vector<Revoked> expired = t.sessions.expire();
    ASSERT_FALSE(expired.empty());
    EXPECT_EQ(expired.front(), (Revoked{"A", old.leaseID}));
    EXPECT_TRUE(t.sessions.pendingRevocations().empty());
    // The replacement was granted after the time or the generation had moved, so expire() leaves
    // it alone.
    EXPECT_TRUE(t.sessions.isValid(replacement, c.revision, true, true));
  }
}

TEST(ReadSessions, ValidityFollowsItsRulesAndLeavesTheLeaseStored) {
  // The defaults describe a good lease apart from the expected result. Each case changes one
  // condition, so a failure points at one rule.
  struct Case {
    const char* name;
    bool active = true, window = true;
    std::optional<std::string> revision = "r1";
    std::function<void(Table&, Entry&)> change = [](Table&, Entry&) {};
    bool valid = false;
    // isValid() compares the caller's copy with the stored lease, while entry() looks the lease up
    // by card. A copy with a changed id or ticket fails the first and leaves the second working.
    bool onlyTheCopyDiffers = false; // the stored lease itself is still good
  };
  const Case cases[] = {
      {.name = "good", .valid = true},
      {.name = "inactive", .active = false},
      {.name = "no window", .window = false},
      {.name = "other lease id",
       .change = [](Table&, Entry& e) { e.leaseID = makeUuid(); },
       .onlyTheCopyDiffers = true},
      {.name = "no revision", .revision = std::nullopt},
      {.name = "other revision", .revision = "r2"},
      {.name = "other ticket",
       .change = [](Table&, Entry& e) { e.ticket.deadline += 1; },
       .onlyTheCopyDiffers = true},
      {.name = "revoked gate", .change = [](Table& t, Entry&) { t.gate->revoke(); }},
      {.name = "just before the deadline",
       .change = [](Table& t, Entry&) { t.advance(299.5); },
       .valid = true},
      {.name = "at the deadline", .change = [](Table& t, Entry&) { t.advance(300); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table t;
    Entry lease = t.grant("A", "r1");
    c.change(t, lease);
    // A lease is valid strictly before its deadline: after 299.5 seconds it still is, at 300 it is
    // not.
    EXPECT_EQ(t.sessions.isValid(lease, c.revision, c.active, c.window), c.valid);
    EXPECT_EQ(t.sessions.entry("A", c.revision, c.active, c.window).has_value(),
              c.valid || c.onlyTheCopyDiffers);
    // Both checks only read. Ending a lease is left to operations that return it, so that a
    // revocation cannot get lost in a check.
    EXPECT_EQ(t.sessions.size(), 1u) << "an invalid lease stays stored";
  }
}

TEST(ReadSessions, ACommittedRevisionMovesTheLeaseOnce) {
  Table t;
  const Entry before = t.grant("A", "r1");
  t.advance(50);
  // After an edit is saved the card has a new revision, and this binds the same lease to it. The
  // id and the 300-second deadline stay, so 50 seconds are already used up.
  ASSERT_TRUE(t.sessions.acceptCommittedRevision(before, "r2"));

  const auto moved = t.sessions.entry("A", "r2", true, true);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->leaseID, before.leaseID);
  EXPECT_EQ(moved->ticket, before.ticket) << "the deadline does not move";
  // The old copy still says r1, but isValid() takes the revision from the caller and checks it
  // against the stored lease. This is why the copy passes with r2 and fails with r1.
  EXPECT_TRUE(t.sessions.isValid(before, "r2", true, true)) << "the old copy, new revision";
  EXPECT_FALSE(t.sessions.isValid(before, "r1", true, true));
  EXPECT_NE(before.key.get(), nullptr) << "the lease did not end";
  EXPECT_TRUE(t.sessions.pendingRevocations().empty());

  // Moving does look at the revision inside the copy: it says r1 while the stored lease is at r2,
  // so a copy can move its lease once.
  EXPECT_FALSE(t.sessions.acceptCommittedRevision(before, "r3")) << "the old copy, again";
  EXPECT_TRUE(t.sessions.entry("A", "r2", true, true));
  t.gate->revoke();
  // Here the copy is up to date, but the gate was revoked, so the move is refused for that reason
  // alone.
  EXPECT_FALSE(t.sessions.acceptCommittedRevision(*moved, "r3"));
}

TEST(ReadSessions, EndingOperationsReturnPendingRevocationsFirst) {
  Table t;
  // The queue fills as leases are replaced: C's r1 goes first, then B's r1, then B's r2. The
  // stored leases are then B at r3, C at r2 and A at r1.
  const Entry b1 = t.grant("B", "r1");
  const Entry c1 = t.grant("C", "r1");
  t.grant("C", "r2");
  const Entry b2 = t.grant("B", "r2");
  const Entry b3 = t.grant("B", "r3");
  const Entry a = t.grant("A", "r1");
  const std::vector<Revoked> queued = {{"C", c1.leaseID}, {"B", b1.leaseID}, {"B", b2.leaseID}};
  ASSERT_EQ(t.sessions.pendingRevocations(), queued);

  EXPECT_TRUE(t.sessions.invalidate("unknown").empty());
  EXPECT_EQ(t.sessions.pendingRevocations(), queued);

  // For one card this returns its queued leases and then the stored one. C's entry stays queued,
  // so its owner is still told later.
  EXPECT_EQ(t.sessions.invalidate("B"),
            (std::vector<Revoked>{{"B", b1.leaseID}, {"B", b2.leaseID}, {"B", b3.leaseID}}));
  EXPECT_EQ(t.sessions.pendingRevocations(), (std::vector<Revoked>{{"C", c1.leaseID}}));

  // C is re-saved, D never had a lease, A is gone from the store.
  const Entry c2 = *t.sessions.entry("C", "r2", true, true);
  const Entry d = t.grant("D", "r1");
  const std::map<std::string, std::string> current = {{"C", "r3"}, {"D", "r1"}};
  // The callback gives the current revision of a card, or nothing when the card no longer exists.
  // Both an absent and a different revision end the lease.
  const auto changed = t.sessions.invalidateChanged([&](const std::string& id) {
    const auto found = current.find(id);
    return found == current.end() ? std::nullopt : std::optional(found->second);
  });
  ASSERT_EQ(changed.size(), 3u);
  EXPECT_EQ(changed[0], (Revoked{"C", c1.leaseID}));
  // After the queued lease come the ones ended now, ordered by card id: A before C, although C's
  // lease was granted first. D matches its revision and stays.
  EXPECT_EQ((std::vector<Revoked>(changed.begin() + 1, changed.end())),
            (std::vector<Revoked>{{"A", a.leaseID}, {"C", c2.leaseID}}));
  // The call before has emptied the queue, so D's lease is the only one left to return.
  EXPECT_EQ(t.sessions.invalidateAll(), (std::vector<Revoked>{{"D", d.leaseID}}));
  EXPECT_EQ(t.sessions.size(), 0u);
}

TEST(ReadSessions, ExpireEndsOnlyWhatTheGateNoLongerAccepts) {
  Table t;
  const Entry a = t.grant("A", "r1");
  t.advance(100);
  t.grant("B", "r1");
  EXPECT_TRUE(t.sessions.hasActiveSessions());
  // A was granted at 0 and B at 100, so at 300 seconds A is at its deadline and B still has 100
  // seconds.
  t.advance(200);
  EXPECT_EQ(t.sessions.expire(), (std::vector<Revoked>{{"A", a.leaseID}}));
  EXPECT_EQ(t.sessions.size(), 1u);
  t.advance(100);
  EXPECT_FALSE(t.sessions.hasActiveSessions()) << "B is past its time";
  EXPECT_EQ(t.sessions.size(), 1u) << "and still stored until something ends it";
}

TEST(ReadSessions, NextExpiryDelayFollowsTheNearestDeadline) {
  Table t;
  EXPECT_EQ(t.sessions.nextExpiryDelay(), std::nullopt);
  t.grant("A", "r1");
  t.advance(100);
  t.grant("B", "r1");
  // A expires at 300 and B at 400. At 100 seconds the nearest deadline is therefore 200 seconds
  // away.
  EXPECT_EQ(t.sessions.nextExpiryDelay(), 200.0);

  // The new lease for B runs to 400 as well, so once the queue is emptied A's deadline is again
  // the nearest, 200 seconds away.
  t.grant("B", "r2"); // queues B's first lease
  EXPECT_EQ(t.sessions.nextExpiryDelay(), 0.0) << "a pending revocation comes first";
  t.sessions.expire();
  EXPECT_EQ(t.sessions.nextExpiryDelay(), 200.0);

  t.gate->revoke();
  // A delay of 0 asks for expire() at once: the old leases have time left, but the gate no longer
  // accepts them. With the table empty afterwards there is no delay to report.
  EXPECT_EQ(t.sessions.nextExpiryDelay(), 0.0) << "leases of an older generation";
  t.sessions.expire();
  EXPECT_EQ(t.sessions.nextExpiryDelay(), std::nullopt);
}

// A store of three protected cards as the reveal-all request sees them, with a
// lease for A at its current revision and a revocation already queued for C.
struct Batch : Table {
  Batch() {
    leaseA = grant("A", "ra");
    // The second grant for C replaces the first, which is how one revocation comes to be queued.
    // The stored lease is then the one for "older", while the batch asks for "rc".
    grant("C", "old");
    grant("C", "older");
    leaseC = *sessions.entry("C", "older", true, true);
    queued = sessions.pendingRevocations();
    // C's current lease is for a revision the batch does not ask for.
  }

  // The third value is the request generation, 3 for A. The order C, A, B differs from the sorted
  // order on purpose, and cards[1] and cards[2] below mean A and B.
  std::vector<BatchCard> cards = {{"C", "rc", 0}, {"A", "ra", 3}, {"B", "rb", 0}};
  bool active = true, window = true;
  Entry leaseA, leaseC;
  std::vector<Revoked> queued;
  std::vector<std::string> reads;
  std::vector<Entry> handed; // every lease given to `response`

  // Runs the batch with callbacks that look at the members each time they are called. A change
  // made during a read or a response is thus seen by the next check.
  std::vector<std::string> run(const ProtectedReadSessions::BatchRequest& request,
                               std::function<void(Batch&, const std::string&)> duringRead = {},
                               std::function<void(Batch&)> duringResponse = {}) {
    // This key is gone when run() returns, so leases whose keys are checked afterwards must hold
    // their own.
    const SecretBytes key = keyOf(9);
    return sessions.grantBatch(
        request, key, [this] { return cards; }, [this] { return active; },
        [this] { return window; },
        [&](const std::string& id) {
          reads.push_back(id);
          if (duringRead)
            duringRead(*this, id);
          return "content of " + id;
        },
        [&](std::string content, const Entry& lease) {
          // Keeping a copy of each lease lets a test look at its key after the batch has failed
          // and the table has no trace of it.
          handed.push_back(lease);
          if (duringResponse)
            duringResponse(*this);
          return content + " under " + lease.leaseID;
        });
  }
};

TEST(ReadSessions, ABatchGrantsEveryCardInRequestOrder) {
  Batch b;
  const auto request = b.sessions.batchRequest(b.cards);
  ASSERT_EQ(request.cards.size(), 3u);
  EXPECT_EQ(request.cards[0].cardID, "A");
  // The request has its own time limit of 120 seconds, shorter than that of a lease. It covers the
  // wait for the password, and 119 seconds are still in time.
  EXPECT_EQ(request.ticket.deadline, b.clock.uptime().count() + 120);

  b.advance(119);
  const std::vector<std::string> responses = b.run(request);
  EXPECT_EQ(b.reads, (std::vector<std::string>{"A", "B", "C"}));
  ASSERT_EQ(b.handed.size(), 3u);
  EXPECT_EQ(responses[0], "content of A under " + b.leaseA.leaseID);
  EXPECT_EQ(b.handed[0].leaseID, b.leaseA.leaseID) << "A's valid lease is reused";
  EXPECT_EQ(b.handed[0].ticket, b.leaseA.ticket);
  EXPECT_EQ(responses[2], "content of C under " + b.handed[2].leaseID);
  // B's lease starts when it is granted, not when the request was made, so it has its full 300
  // seconds. A's reused lease is already 119 seconds old.
  EXPECT_DOUBLE_EQ(b.sessions.remaining(b.handed[1]), 300);

  // Only C's replaced lease joins the queue; A's reuse queues nothing.
  std::vector<Revoked> queued = b.queued;
  queued.push_back({"C", b.leaseC.leaseID});
  EXPECT_EQ(b.sessions.pendingRevocations(), queued);
  EXPECT_TRUE(b.sessions.isValid(b.handed[1], "rb", true, true));
  EXPECT_TRUE(b.sessions.isValid(b.handed[2], "rc", true, true));
  // The key passed to the batch was local to run(). That B's lease still has the right bytes shows
  // it holds its own copy.
  EXPECT_EQ(*b.handed[1].key.get(), keyOf(9));
}

TEST(ReadSessions, TheBatchRequestSortsStably) {
  Table t;
  // Ids are compared by character code, so the capital B comes before a. Equal ids keep the order
  // they were given in: a2 before a5 and b1 before b3.
  const auto request = t.sessions.batchRequest(
      {{"b", "1", 0}, {"a", "2", 0}, {"b", "3", 0}, {"B", "4", 0}, {"a", "5", 0}});
  std::vector<std::string> order;
  for (const BatchCard& card : request.cards)
    order.push_back(card.cardID + card.revision);
  EXPECT_EQ(order, (std::vector<std::string>{"B4", "a2", "a5", "b1", "b3"}));
}

// A type of its own, so the test can tell that an exception from a callback reaches the caller
// unchanged and is not turned into a BatchFailure.
struct ReadFailure : std::runtime_error {
  ReadFailure() : std::runtime_error("read failed") {}
};

// Covers failures before the first read, during the reads and during the responses. In each the
// table and the queue must look as they did before the batch.
TEST(ReadSessions, AFailedBatchChangesNothingAndLeavesNoKey) {
  using Read = std::function<void(Batch&, const std::string&)>;
  using Respond = std::function<void(Batch&)>;
  struct Case {
    const char* name;
    // The second B is added before the request is made, so the request and the current cards
    // agree. The refusal can then only come from the repeated id.
    bool duplicate = false; // the request names B twice
    std::function<void(Batch&)> before = [](Batch&) {};
    Read duringRead = {};
    Respond duringResponse = {};
    bool batchFailure = true;
  };
  const Case cases[] = {
      {.name = "duplicate id", .duplicate = true},
      {.name = "re-saved", .before = [](Batch& b) { b.cards[2].revision = "rb2"; }},
      {.name = "added",
       .before =
           [](Batch& b) {
             b.cards.push_back({"D", "rd", 0});
           }},
      {.name = "removed", .before = [](Batch& b) { b.cards.pop_back(); }},
      {.name = "generation moved", .before = [](Batch& b) { b.cards[1].requestGeneration = 4; }},
      {.name = "121 s", .before = [](Batch& b) { b.advance(121); }},
      {.name = "read flips inactive", .duringRead = [](Batch& b, auto&) { b.active = false; }},
      {.name = "read hides the window", .duringRead = [](Batch& b, auto&) { b.window = false; }},
      {.name = "read revokes the gate", .duringRead = [](Batch& b, auto&) { b.gate->revoke(); }},
      {.name = "read throws",
       .duringRead =
           [](Batch&, const std::string& id) {
             // A comes before B, so one card has been read when this throws.
             if (id == "B")
               throw ReadFailure();
           },
       .batchFailure = false},
      {.name = "response flips inactive", .duringResponse = [](Batch& b) { b.active = false; }},
      {.name = "response revokes the gate", .duringResponse = [](Batch& b) { b.gate->revoke(); }},
      {.name = "response throws",
       .duringResponse =
           [](Batch& b) {
             // The third response throws when leases for A, B and C have all been handed out,
             // which is the latest point at which the batch can still be undone.
             if (b.handed.size() == 3)
               throw ReadFailure();
           },
       .batchFailure = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Batch b;
    if (c.duplicate)
      b.cards.push_back({"B", "rb", 0});
    // The request is made before anything changes.
    const auto request = b.sessions.batchRequest(b.cards);
    // The change happens between the request and the run, as it would while the password dialog is
    // open.
    c.before(b);
    if (c.batchFailure)
      EXPECT_THROW(b.run(request, c.duringRead, c.duringResponse), BatchFailure);
    else
      EXPECT_THROW(b.run(request, c.duringRead, c.duringResponse), ReadFailure);

    // The replacement for C must not be queued either. Otherwise the page would be told to mask a
    // lease that is in fact still stored.
    EXPECT_EQ(b.sessions.pendingRevocations(), b.queued);
    EXPECT_EQ(b.sessions.size(), 2u);
    EXPECT_EQ(b.sessions.stored("A")->leaseID, b.leaseA.leaseID);
    EXPECT_EQ(b.sessions.stored("C")->leaseID, b.leaseC.leaseID);
    EXPECT_EQ(b.sessions.stored("B"), nullptr);
    // New leases handed out before the failure must lose their keys. A's reused lease is left out,
    // because it existed before. When the failure came before the responses the list is empty.
    for (const Entry& lease : b.handed)
      if (lease.leaseID != b.leaseA.leaseID) {
        EXPECT_EQ(lease.key.get(), nullptr) << "a clone made for " << lease.cardID;
      }
    // This holds for the revoked gate as well: such leases are no longer valid, but they keep
    // their keys until something ends them.
    EXPECT_NE(b.leaseA.key.get(), nullptr) << "A's own lease did not end";
    EXPECT_NE(b.leaseC.key.get(), nullptr) << "nor did C's";
  }
}

// Every operation that ends a lease wipes the key that copies of it share.
TEST(ReadSessions, NoCopyKeepsTheKeyOfAnEndedLease) {
  struct Case {
    const char* name;
    // Takes the pointer itself and not the table, so that the last case can destroy the table.
    std::function<void(std::unique_ptr<Table>&)> end;
  };
  const Case cases[] = {
      {"invalidate", [](auto& t) { t->sessions.invalidate("A"); }},
      {"invalidateAll", [](auto& t) { t->sessions.invalidateAll(); }},
      {"expire at the deadline",
       [](auto& t) {
         t->advance(300);
         t->sessions.expire();
       }},
      {"expire after a lock",
       [](auto& t) {
         t->gate->revoke();
         t->sessions.expire();
       }},
      {"invalidateChanged",
       [](auto& t) {
         // Reports r2 for the card while its lease is for r1, so the lease counts as changed.
         t->sessions.invalidateChanged([](const std::string&) { return std::string("r2"); });
       }},
      {"a grant that replaces it", [](auto& t) { t->grant("A", "r2"); }},
      {"a batch that replaces it",
       [](auto& t) {
         // Asks for A at r2, so the stored lease for r1 cannot be reused and the batch has to
         // replace it.
         const std::vector<BatchCard> cards = {{"A", "r2", 0}};
         const SecretBytes key = keyOf(9);
         t->sessions.grantBatch(
             t->sessions.batchRequest(cards), key, [&] { return cards; }, [] { return true; },
             [] { return true; }, [](const std::string&) { return 0; },
             [](int, const Entry&) { return 0; });
       }},
      {"the table going away", [](auto& t) { t.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = std::make_unique<Table>();
    // The copy lives outside the table and outlives it in the last case, so the wipe must reach it
    // through the shared key.
    const Entry copy = t->grant("A", "r1");
    ASSERT_NE(copy.key.get(), nullptr);
    c.end(t);
    EXPECT_EQ(copy.key.get(), nullptr);
  }

  // Moving a lease to a committed revision does not end it.
  Table t;
  const Entry copy = t.grant("A", "r1");
  // The counterexample: a copy made before the move must keep its key, since the lease lives on
  // under the new revision.
  t.sessions.acceptCommittedRevision(copy, "r2");
  EXPECT_NE(copy.key.get(), nullptr);
}

TEST(ReadSessions, EachBatchLeaseAndEachEditSessionHasItsOwnKey) {
  Table t;
  const std::vector<BatchCard> cards = {{"A", "r1", 0}, {"B", "r1", 0}};
  const SecretBytes key = keyOf(9);
  const auto leases = t.sessions.grantBatch(
      t.sessions.batchRequest(cards), key, [&] { return cards; }, [] { return true; },
      [] { return true; }, [](const std::string&) { return 0; },
      [](int, const Entry& lease) { return lease; });
  // The editor is made from the key of B's lease and shares the gate, not the lease. Editing can
  // therefore go on when the read lease ends.
  ProtectedEditSession editor("B", "r1", *leases[1].key.get(), t.gate);

  // Both leases came from the same key in one batch. If they shared its storage, ending A would
  // wipe B's key and the caller's along with it.
  t.sessions.invalidate("A");
  EXPECT_EQ(leases[0].key.get(), nullptr);
  ASSERT_NE(leases[1].key.get(), nullptr);
  EXPECT_EQ(*leases[1].key.get(), keyOf(9));
  EXPECT_EQ(key, keyOf(9)) << "the caller's key is its own";

  t.sessions.invalidate("B");
  EXPECT_EQ(leases[1].key.get(), nullptr);
  ASSERT_TRUE(editor.holdsKey()) << "the editor's lease did not end";
  // The bytes are compared as well, since a wiped buffer could still be present and count as a
  // key.
  EXPECT_EQ(*editor.authorizedKey("r1", true, true), keyOf(9));
}

} // namespace
} // namespace zindle::read_sessions_test
