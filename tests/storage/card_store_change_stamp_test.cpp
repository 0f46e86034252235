/*
 * Runs a series of operations on one store and compares its change stamp before and after each,
 * then does the same around a failed save and a reopened store. The operations build on each
 * other: card "c" is saved first, then reordered, then deleted, so the rows cannot be shuffled
 * freely.
 */
#include "storage/card_store.h"

#include "support/card_documents.h"
#include "support/store_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <set>

namespace zindle::card_store_change_stamp_test {
namespace {

using test::documentWith;
using test::memo;
using test::StoreHarness;

// Readers of the state skip work while the stamp stays: it must move with every
// change of the document, stay through reads and failed saves, and never repeat
// for a store opened in place of another.
TEST(CardStoreChangeStamp, MovesWithEveryChangeAndOnlyThen) {
  StoreHarness harness;
  CardStore& store = harness.open(documentWith({memo("a", "가"), memo("b", "나")}));
  // Starts with the stamp of the opened document, so a first change that leaves it in place is
  // caught.
  std::set<std::uint64_t> seen = {store.changeStamp()};

  struct Case {
    const char* name;
    std::function<void(CardStore&)> run;
    bool changes;
  };
  const std::vector<Case> cases = {
      {"a save", [](CardStore& s) { s.upsertUnprotected(memo("c", "다")); }, true},
      {"a pin", [](CardStore& s) { s.setPinned("a", true); }, true},
      {"an order",
       [](CardStore& s) {
         s.reorder({"c", "b", "a"});
       },
       true},
      {"a group",
       [](CardStore& s) {
         s.manageGroups({{"action", "create"}, {"name", "일"}});
       },
       true},
      {"preferences",
       [](CardStore& s) {
         s.savePreferences({{"radius", 12}});
       },
       true},
      {"a deletion", [](CardStore& s) { s.deleteCards({"c"}); }, true},
      {"reads",
       [](CardStore& s) {
         s.sanitizedState();
         s.sanitizedStateText();
         // Releasing the text belongs with the reads: the document stays the same, so the stamp
         // must too.
         s.releaseSanitizedText();
         s.card("a");
         s.groups();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t before = store.changeStamp();
    c.run(store);
    // insert reports false for any stamp seen earlier, which is stricter than comparing with the
    // previous one: a stamp that went back to an old value would fail here.
    if (c.changes)
      EXPECT_TRUE(seen.insert(store.changeStamp()).second);
    else
      EXPECT_EQ(store.changeStamp(), before);
  }

  const std::uint64_t before = store.changeStamp();
  harness.fileSystem().failAt("rename", EIO);
  EXPECT_THROW(store.upsertUnprotected(memo("d", "라")), Failure);
  EXPECT_EQ(store.changeStamp(), before) << "a failed save changes nothing";
  harness.fileSystem().clear();

  CardStore& reopened = harness.open(harness.saved());
  // Checked against the same set, so a counter that began again at an already used value would
  // fail.
  EXPECT_TRUE(seen.insert(reopened.changeStamp()).second) << "a new store has a stamp of its own";
}

} // namespace
} // namespace zindle::card_store_change_stamp_test
