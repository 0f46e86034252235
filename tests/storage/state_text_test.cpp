// The store writes state.vault from texts it keeps per record, and the sanitized
// state from public texts it keeps per card. Whatever mix of changes, failed saves
// and unsynced ones, what lands on disk is the text of the document in memory,
// and the sanitized text is the text of the sanitized state: a kept text never
// outlives a change of its record.
#include "support/card_documents.h"
#include "support/store_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

namespace zindle::state_text_test {
namespace {

using test::documentWith;
using test::fileCard;
using test::memo;
using test::StoreHarness;

constexpr const char* kGroup = "8A1B2C3D-4E5F-4607-8819-2A3B4C5D6E7F";

Json startingDocument() {
  Json items = Json::array();
  items.push_back(memo("a", "첫째 😀", {{"groupID", kGroup}}));
  items.push_back(memo("b", "둘째 \"따옴표\"\n"));
  items.push_back({{"id", "legacy"},
                   {"type", "text"},
                   {"title", "옛 보호"},
                   {"value", "보호된 내용"},
                   {"protected", true}});
  items.push_back(memo("c", "셋째", {{"count", 1}}));
  return documentWith(items, {{"cardGroups", {{{"id", kGroup}, {"name", "업무"}}}}, {"radius", 8}});
}

std::string storedText(StoreHarness& h) {
  const std::optional<Bytes> plain = h.vault().read("state.vault");
  return plain ? std::string(plain->begin(), plain->end()) : "";
}

void expectInStep(StoreHarness& h, const std::string& after) {
  CardStore& store = h.store();
  EXPECT_EQ(storedText(h), toJsonText(store.state())) << "after " << after;
  const CardStore::SanitizedText* sanitized = store.sanitizedStateText();
  ASSERT_NE(sanitized, nullptr) << "after " << after;
  const std::string expected = toJsonText(store.sanitizedState());
  EXPECT_EQ(sanitized->text, expected) << "after " << after;
  // Freed after a publication, it is joined again the same, and the next change
  // starts without the old buffer.
  store.releaseSanitizedText();
  sanitized = store.sanitizedStateText();
  ASSERT_NE(sanitized, nullptr) << "after " << after << " and a release";
  EXPECT_EQ(sanitized->text, expected) << "after " << after << " and a release";
}

struct Change {
  const char* name;
  std::function<void(CardStore&, StoreDone)> run;
};

const Change kChanges[] = {
    {"an edit",
     [](CardStore& s, StoreDone d) { s.upsertUnprotected(memo("b", "바뀐 둘째"), {}, {}, d); }},
    {"a new card",
     [](CardStore& s, StoreDone d) {
       s.upsertUnprotected(memo("d", "넷째 👩‍💻"), {}, {}, d);
     }},
    {"a pin", [](CardStore& s, StoreDone d) { s.setPinned("c", true, d); }},
    {"a reorder",
     [](CardStore& s, StoreDone d) {
       std::vector<std::string> ids = test::ids(s.sanitizedState()["privateContent"]["items"]);
       std::ranges::reverse(ids);
       s.reorder(ids, d);
     }},
    {"a deletion", [](CardStore& s, StoreDone d) { s.deleteCards({"a"}, nullptr, d); }},
    {"preferences",
     [](CardStore& s, StoreDone d) {
       s.savePreferences({{"radius", 12}}, d);
     }},
    {"a group rename",
     [](CardStore& s, StoreDone d) {
       s.manageGroups({{"action", "rename"}, {"id", kGroup}, {"name", "새 이름"}}, d);
     }},
    {"a group creation",
     [](CardStore& s, StoreDone d) {
       s.manageGroups({{"action", "create"}, {"name", "새 그룹"}}, d);
     }},
    {"a move into a group",
     [](CardStore& s, StoreDone d) {
       s.manageGroups({{"action", "move"}, {"ids", {"b", "c"}}, {"groupID", kGroup}}, d);
     }},
    {"a group deletion",
     [](CardStore& s, StoreDone d) {
       s.manageGroups({{"action", "delete"}, {"id", kGroup}}, d);
     }},
};

TEST(StateText, AFailedSaveLeavesMemoryAndDiskAsTheyWere) {
  for (const test::Writes writes : test::kBothWays) {
    for (const Change& change : kChanges) {
      SCOPED_TRACE(writes == test::Writes::inPlace ? "in place" : "on the storage queue");
      StoreHarness h(writes);
      CardStore& store = h.open(startingDocument());
      const auto run = [&](const Change& c) {
        h.complete([&](StoreDone done) { c.run(store, done); });
      };
      const auto pin = [&](bool pinned) {
        h.complete([&](StoreDone done) { store.setPinned("b", pinned, done); });
      };
      // The kept texts exist once a save has been made.
      pin(true);
      const Json before = store.state();
      const std::string beforeText = storedText(h);

      h.fileSystem().failAt("write", EIO);
      EXPECT_THROW(run(change), Failure) << change.name;
      h.fileSystem().clear();
      EXPECT_EQ(store.state(), before) << change.name;
      EXPECT_EQ(storedText(h), beforeText) << change.name;
      expectInStep(h, std::string(change.name) + " that failed");

      // The next save writes what memory holds, not the text of the failed change.
      pin(false);
      expectInStep(h, std::string("a save after ") + change.name + " failed");
      run(change);
      expectInStep(h, change.name);
    }
  }
}

TEST(StateText, EverySaveWritesTheDocumentInMemory) {
  StoreHarness h;
  CardStore& store = h.open(startingDocument());
  // The first sanitized text keeps the texts of the records as opened; the saves
  // after it write from those.
  expectInStep(h, "opening");
  for (const Change& change : kChanges) {
    change.run(store, nullptr);
    expectInStep(h, change.name);
  }
  // A card that comes back under the id of a deleted one is written anew.
  store.upsertUnprotected(memo("a", "돌아온 첫째"));
  expectInStep(h, "a card back");
}

// A folder that could not be synced after the rename holds the new document, and
// memory follows it; the texts kept are those of that document.
TEST(StateText, AnUnsyncedSaveIsAdoptedWithItsTexts) {
  for (const test::Writes writes : test::kBothWays) {
    SCOPED_TRACE(writes == test::Writes::inPlace ? "in place" : "on the storage queue");
    StoreHarness h(writes);
    CardStore& store = h.open(startingDocument());
    h.complete([&](StoreDone done) { store.setPinned("a", true, done); });
    h.fileSystem().failAt("fsync", EIO, 2);
    EXPECT_THROW(h.complete([&](StoreDone done) {
      store.upsertUnprotected(memo("a", "동기화 못 한 저장"), {}, {}, done);
    }),
                 UnsyncedWrite);
    h.fileSystem().clear();
    expectInStep(h, "an unsynced save");
    h.complete([&](StoreDone done) { store.setPinned("b", true, done); });
    expectInStep(h, "the save after it");
    EXPECT_EQ(test::savedItems(h)[0]["value"], "동기화 못 한 저장");
  }
}

} // namespace
} // namespace zindle::state_text_test
