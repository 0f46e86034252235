/*
 * Runs the card store's changes against prepared documents and checks both what is refused and
 * what reaches the disk. Most tests follow one path: a harness opens a store on a document, a
 * mutation is called, and the saved document, the store's memory and the folder's files are
 * compared with what they were or should be. Refusals are matched by their user-facing text. Later
 * tests make a chosen file system call fail, with writes made in place and on a storage queue, and
 * one kills child processes in the middle of saving. Steps within a test often build on the list
 * left by the steps before them, so item indexes depend on their order.
 */
#include "storage/card_store.h"

#include "base/base64.h"
#include "support/card_documents.h"
#include "support/manual_main_queue.h"
#include "support/store_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace zindle::card_mutations_test {
namespace {

using test::bytesOf;
using test::documentWith;
using test::expectUserFailure;
using test::fileCard;
using test::ids;
using test::owned;
using test::savedItems;
using test::StoreHarness;
using ByteSpan = CardStore::ByteSpan;

constexpr const char* kDamaged =
    "저장된 카드 정보가 손상되어 변경하지 않았어요. 원본 데이터를 유지했어요.";

// A memo with the body "본문".
Json memo(const std::string& id, Json extra = Json::object()) {
  return test::memo(id, "본문", std::move(extra));
}

// The unknown id "d" goes to the end, while "b" matches a stored card and keeps index 1. The last
// check ties the store's memory to the document on disk.
TEST(CardMutations, SavingAppendsNewCardsAndReplacesInPlace) {
  StoreHarness harness;
  CardStore& store = harness.open(documentWith({memo("a"), memo("b"), memo("c")}));
  store.upsertUnprotected(memo("d"));
  store.upsertUnprotected(memo("b", {{"title", "바뀐 제목"}}));
  const Json items = savedItems(harness);
  EXPECT_EQ(ids(items), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(items[1]["title"], "바뀐 제목");
  EXPECT_EQ(store.state(), harness.saved());
}

TEST(CardMutations, AttachmentsOfFileCards) {
  StoreHarness harness;
  const std::string old = harness.addAttachment("옛 파일");
  // "f" and "other" name the same attachment, so the file has two users until a later step takes
  // both away.
  CardStore& store =
      harness.open(documentWith({fileCard("f", old), memo("m"), fileCard("other", old)}));

  // Exactly the limit is accepted; one byte more leaves nothing behind.
  const Bytes largest(kMaxAttachmentBytes, 0x5a);
  store.upsertUnprotected(fileCard("big", ""), owned(largest));
  EXPECT_EQ(store.readAttachment("big").data.size(), kMaxAttachmentBytes);
  // The listing is taken after "big" is stored, so the refused save is compared with a folder that
  // already holds that file.
  const auto before = harness.files();
  const Bytes tooLarge(kMaxAttachmentBytes + 1, 0x5a);
  expectUserFailure([&] { store.upsertUnprotected(fileCard("big2", ""), owned(tooLarge)); },
                    "20MB 이하의 파일만 사용할 수 있어요.");
  EXPECT_EQ(harness.files(), before);
  // Removing "big" brings the list back to f, m, other, which the fixed indexes further down rely
  // on.
  store.deleteCards({"big"});

  // Without bytes the stored file stays, named or not.
  store.upsertUnprotected(fileCard("f", old, {{"title", "이름 바꿈"}}));
  store.upsertUnprotected(fileCard("f", ""));
  EXPECT_EQ(savedItems(harness)[0]["fileID"], old);
  // None of these saves brings bytes, and none can fall back on a stored file: the first names an
  // attachment other than the one "f" holds, "m" is stored as a memo, and "new" is not stored at
  // all.
  for (const Json& refused : {fileCard("f", "6F1D2C3B-0000-4000-8000-0000000000EE"),
                              fileCard("m", ""), fileCard("new", "")})
    expectUserFailure([&] { store.upsertUnprotected(refused); }, "첨부파일을 다시 선택해주세요.");
  expectUserFailure([&] { store.upsertUnprotected(memo("m"), owned(bytesOf("x"))); },
                    "메모에 파일을 첨부할 수 없어요.");

  // New bytes replace the file; the old one goes only once no card uses it.
  const Bytes fresh = bytesOf("새 파일");
  store.upsertUnprotected(fileCard("f", old), owned(fresh));
  const std::string replaced = savedItems(harness)[0]["fileID"];
  EXPECT_NE(replaced, old);
  EXPECT_TRUE(harness.exists(old + ".file")) << "still used by another card";
  // Turning "other" into a memo takes away the last reference to the old file, so this save is the
  // one that removes it.
  store.upsertUnprotected(memo("other"));
  EXPECT_FALSE(harness.exists(old + ".file"));
  // With the file really gone, the saved document carries no list of attachments still waiting for
  // removal, and no warning is raised.
  EXPECT_FALSE(harness.saved().contains("retiredAttachmentIDs"));
  EXPECT_FALSE(store.cleanupWarning());
  EXPECT_EQ(store.readAttachment("f").data, fresh);

  // A file card turned into a memo gives its file up.
  store.upsertUnprotected(memo("f"));
  EXPECT_FALSE(harness.exists(replaced + ".file"));
  EXPECT_FALSE(savedItems(harness)[0].contains("fileID"));

  // A kept file must still open.
  store.upsertUnprotected(fileCard("g", ""), owned(bytesOf("g")));
  // Index 3 follows from the list at this point: f, m, other, then the newly added g.
  const std::string gFile = savedItems(harness)[3]["fileID"];
  // The file is deleted behind the store's back, so the record still names it. Saving the card
  // without bytes must then fail instead of keeping a reference to nothing.
  std::filesystem::remove(harness.vault().directory() / (gFile + ".file"));
  expectUserFailure([&] { store.upsertUnprotected(fileCard("g", "")); },
                    "첨부파일을 찾지 못했어요. 원본 데이터를 유지했어요.");
}

TEST(CardMutations, ProtectedCardsAreChangedOnlyWithAuthentication) {
  StoreHarness harness;
  const Json document = documentWith({memo("plain"),
                                      {{"id", "locked"},
                                       {"type", "text"},
                                       {"protected", true},
                                       {"protectedRef", "9A000000-0000-4000-8000-000000000001"},
                                       {"protectedTitleVersion", 1}}});
  CardStore& store = harness.open(document);
  const auto before = harness.files();
  // The two cards try both directions: marking an ordinary card as protected, and overwriting a
  // protected card with an ordinary one.
  for (const Json& card : {memo("plain", {{"protected", true}}), memo("locked")})
    expectUserFailure([&] { store.upsertUnprotected(card); },
                      "보호된 카드는 이 컴퓨터 인증 후에 변경해주세요.");
  expectUserFailure(
      [&] {
        // One protected id refuses the whole list. The file comparison below shows that "plain"
        // was not deleted on its own.
        store.deleteCards({"plain", "locked"});
      },
      "보호된 카드를 삭제하려면 이 컴퓨터 인증이 필요해요.");
  EXPECT_EQ(harness.files(), before);

  // Pinning needs no key.
  store.setPinned("locked", true);
  EXPECT_EQ(savedItems(harness)[1]["pinned"], true);
  // The reference to the protected content must come through the pin unchanged.
  EXPECT_EQ(savedItems(harness)[1]["protectedRef"],
            document["privateContent"]["items"][1]["protectedRef"]);
}

// Each row stores one file card, saves a card over it and states what becomes of the stored
// bookmark. A bookmark belongs to particular bytes, so it stays when the file stays and goes when
// new bytes arrive without a new mark.
TEST(CardMutations, SourceBookmarksTravelWithTheAttachment) {
  const std::string oldMark = base64Encode(bytesOf("old place"));
  const Bytes fresh = bytesOf("new bytes"), newMark = bytesOf("new place");
  // The limit is 1,048,576 bytes, and one more is refused. Base64 turns that limit into 349,526
  // groups of four, or 1,398,104 characters, so the stored mark of 1,398,108 characters in the
  // table is one group too long.
  const Bytes largest(1'048'576, 1), tooLarge(1'048'577, 1);
  struct Case {
    const char* name;
    Json storedMark;
    Json card;
    // An empty optional means that nothing was passed, which is how a row tells "keep what is
    // stored" from "replace it".
    std::optional<ByteSpan> attachment, bookmark;
    std::variant<std::nullptr_t, const char*, Bytes> expected; // none, error, stored bytes
  } cases[] = {
      {"kept without new bytes", oldMark, fileCard("f", ""), {}, {}, bytesOf("old place")},
      {"a mark sent inside the card is ignored",
       oldMark,
       fileCard("f", "", {{"sourceBookmark", base64Encode(bytesOf("forged"))}}),
       {},
       {},
       bytesOf("old place")},
      {"dropped with new bytes", oldMark, fileCard("f", ""), fresh, {}, nullptr},
      {"replaced by a given mark", oldMark, fileCard("f", ""), fresh, newMark, newMark},
      {"the largest mark", nullptr, fileCard("f", ""), {}, largest, largest},
      {"a mark too large",
       nullptr,
       fileCard("f", ""),
       {},
       tooLarge,
       "원본 파일의 위치 정보가 너무 커요."},
      {"a mark for a memo",
       nullptr,
       memo("f"),
       {},
       newMark,
       "원본 파일 위치는 첨부파일 카드에만 저장할 수 있어요."},
      {"a memo drops the mark", oldMark, memo("f"), {}, {}, nullptr},
      {"a stored mark with a line break",
       "QUJD\nRA==",
       fileCard("f", ""),
       {},
       {},
       "원본 파일의 위치 정보가 손상되었어요."},
      {"a stored mark too long",
       std::string(1'398'108, 'A'),
       fileCard("f", ""),
       {},
       {},
       "원본 파일의 위치 정보가 손상되었어요."},
      {"a stored mark that is not text",
       12,
       fileCard("f", ""),
       {},
       {},
       "원본 파일의 위치 정보가 손상되었어요."},
  };
  for (const auto& c : cases) {
    StoreHarness harness;
    Json stored = fileCard("f", harness.addAttachment("파일"));
    // A null mark leaves the field out of the stored card; writing it as null would test a
    // different document.
    if (!c.storedMark.is_null())
      stored["sourceBookmark"] = c.storedMark;
    CardStore& store = harness.open(documentWith({stored}));
    // The type held in the variant picks the check: text means a refusal, bytes mean a mark that
    // must be stored, and a null pointer falls through to the check that the field is absent.
    if (const char* const* error = std::get_if<const char*>(&c.expected)) {
      expectUserFailure([&] { store.upsertUnprotected(c.card, owned(c.attachment), c.bookmark); },
                        *error);
      continue;
    }
    ASSERT_NO_THROW(store.upsertUnprotected(c.card, owned(c.attachment), c.bookmark)) << c.name;
    const Json record = savedItems(harness)[0];
    if (const Bytes* mark = std::get_if<Bytes>(&c.expected))
      EXPECT_EQ(base64Decode(record.value("sourceBookmark", "")), *mark) << c.name;
    else
      EXPECT_FALSE(record.contains("sourceBookmark")) << c.name;
    // The card handed to callers leaves the bookmark out even when the record on disk has one.
    EXPECT_FALSE(store.card("f")->contains("sourceBookmark"));
  }
}

TEST(CardMutations, Deleting) {
  StoreHarness harness;
  const std::string attached = harness.addAttachment("파일");
  CardStore& store =
      harness.open(documentWith({memo("a"), fileCard("f", attached), memo("b"), memo("c")}));
  const auto before = harness.files();
  // A refused list deletes nothing, even when some of its ids exist. The two spellings of "Café",
  // one with a single é and one with e plus a combining accent, count as the same id. Neither is
  // stored, yet the answer is the one for a bad list, so duplicates are looked for before cards
  // are.
  struct Case {
    std::vector<std::string> ids;
    const char* error;
  } refusals[] = {
      {{}, "삭제할 카드 목록이 올바르지 않아요."},
      {{"a", "a"}, "삭제할 카드 목록이 올바르지 않아요."},
      {{"Caf\u00e9", "Cafe\u0301"}, "삭제할 카드 목록이 올바르지 않아요."},
      {{"a", "missing"}, "삭제할 카드를 찾지 못했어요."},
  };
  for (const auto& c : refusals)
    expectUserFailure([&] { store.deleteCards(c.ids); }, c.error);
  EXPECT_EQ(harness.files(), before);

  // The survivors keep their stored order, and the attachment goes with its card because no other
  // card uses it.
  store.deleteCards({"f", "b"});
  EXPECT_EQ(ids(savedItems(harness)), (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(harness.exists(attached + ".file"));
  EXPECT_FALSE(harness.saved().contains("retiredAttachmentIDs"));
}

// A document that still names a backup refuses even an ordinary memo's deletion, and stays as it
// was.
TEST(CardMutations, DeletingIsRefusedWhileAMigrationBackupIsKept) {
  StoreHarness harness;
  Json document = documentWith({memo("a")});
  document["protectedBackupRef"] = "9A000000-0000-4000-8000-0000000000BB";
  CardStore& store = harness.open(document);
  expectUserFailure([&] { store.deleteCards({"a"}); },
                    "이전 복구 기록까지 정리하려면 이 컴퓨터 인증이 필요해요.");
  // An unknown id gets its own message here, so the lookup comes before the backup check.
  expectUserFailure([&] { store.deleteCards({"missing"}); }, "삭제할 카드를 찾지 못했어요.");
  EXPECT_EQ(harness.saved(), document);
}

TEST(CardMutations, Pinning) {
  StoreHarness harness;
  CardStore& store = harness.open(documentWith({memo("a"), memo("b", {{"groupID", "g"}})}));
  store.setPinned("b", true);
  // Comparing the whole record shows that pinning adds its flag and leaves the group alone.
  EXPECT_EQ(savedItems(harness)[1], memo("b", {{"groupID", "g"}, {"pinned", true}}));
  // On disk the pin is a flag on the card; the sanitized state lists the pinned ids instead.
  EXPECT_EQ(store.sanitizedState()["privateContent"]["pins"], Json::array({"b"}));
  store.setPinned("b", false);
  // Unpinning writes false and does not drop the field.
  EXPECT_EQ(savedItems(harness)[1]["pinned"], false);
  expectUserFailure([&] { store.setPinned("missing", true); }, "카드를 찾지 못했어요.");
}

// A request must name every stored card exactly once, and stored lists that cannot be matched that
// way, with repeated, absent or unusable ids, are refused too. An id in an equivalent spelling is
// accepted, but the saved record keeps its stored spelling: asking for "Cafe" plus a combining
// accent still saves "Café".
TEST(CardMutations, ReorderTakesOnlyAPermutationOfEveryCard) {
  const Json usual = documentWith(
      {memo("a", {{"pinned", true}}), memo("b", {{"groupID", "g"}}), memo("Caf\u00e9")});
  struct Case {
    const char* name;
    Json document;
    std::vector<std::string> ids;
    std::optional<std::vector<std::string>> order; // nothing: refused
  } cases[] = {
      {"a permutation", usual, {"Caf\u00e9", "a", "b"}, {{"Caf\u00e9", "a", "b"}}},
      {"an equivalent id", usual, {"b", "Cafe\u0301", "a"}, {{"b", "Caf\u00e9", "a"}}},
      {"one left out", usual, {"a", "b"}, {}},
      {"one too many", usual, {"a", "b", "Caf\u00e9", "d"}, {}},
      {"a stranger instead", usual, {"a", "b", "x"}, {}},
      {"one twice", usual, {"a", "b", "b"}, {}},
      {"nothing", usual, {}, {}},
      {"stored twice", documentWith({memo("a"), memo("a")}), {"a", "a"}, {}},
      {"stored twice, named once", documentWith({memo("a"), memo("a")}), {"a"}, {}},
      {"a stored card without id", documentWith({memo("a"), {{"type", "text"}}}), {"a"}, {}},
      {"a stored id with a control",
       documentWith({memo("a"), memo("b\u200b\u0007")}),
       {"a", "b\u200b\u0007"},
       {}},
      {"an empty store", documentWith(Json::array()), {}, {{}}},
  };
  for (const auto& c : cases) {
    StoreHarness harness;
    CardStore& store = harness.open(c.document);
    // Only a missing order means refusal. The empty store has an order that is present but empty,
    // so it takes the success path below.
    if (!c.order) {
      expectUserFailure([&] { store.reorder(c.ids); }, "카드 순서가 최신 목록과 일치하지 않아요.");
      EXPECT_EQ(harness.saved(), c.document) << c.name;
      continue;
    }
    // Counted after the store is open, so the difference is the reorder's own save. Exactly one
    // rename is expected even for the empty store.
    const int renames = harness.fileSystem().calls("rename");
    ASSERT_NO_THROW(store.reorder(c.ids)) << c.name;
    EXPECT_EQ(harness.fileSystem().calls("rename"), renames + 1) << c.name << ": saved";
    const Json items = savedItems(harness);
    EXPECT_EQ(ids(items), *c.order) << c.name;
    for (const Json& item : items) // records travel whole
      EXPECT_EQ(item, *std::find_if(c.document["privateContent"]["items"].begin(),
                                    c.document["privateContent"]["items"].end(),
                                    [&](const Json& r) { return r["id"] == item["id"]; }));
  }
}

TEST(CardMutations, PreferencesAreLimitedToTheirKeys) {
  const Json document = documentWith(
      {memo("a")},
      {{"radius", 4}, {"spacing", 2}, {"cardGroups", Json::array()}, {"unknown", "kept"}});
  // Preferences may come wrapped in "privateContent" or directly at the top level, and a wrapper
  // that is not an object is passed over in favour of the top level. Each form sets radius to 8,
  // while the items, groups, order and pins sent along must have no effect.
  for (const Json& given : {Json{{"privateContent", {{"radius", 8}, {"items", Json::array()}}}},
                            Json{{"radius", 8}, {"cardGroups", {1}}, {"order", {"x"}}},
                            Json{{"privateContent", "x"}, {"radius", 8}, {"pins", {"a"}}}}) {
    StoreHarness harness;
    CardStore& store = harness.open(document);
    store.savePreferences(given);
    // The expectation is the original document with one number changed, so a lost "unknown" field
    // or a touched list would show up as well.
    Json expected = document;
    expected["privateContent"]["radius"] = 8;
    EXPECT_EQ(harness.saved(), expected) << given.dump();
  }
  StoreHarness harness;
  CardStore& store = harness.open(document);
  Json every = Json::object();
  // Each key gets a value that holds its own name, so a value saved under the wrong key would be
  // noticed.
  for (const std::string& key : CardStore::preferenceKeys)
    every[key] = {{"from", key}};
  every["notAPreference"] = 1;
  store.savePreferences(every);
  const Json saved = harness.saved()["privateContent"];
  for (const std::string& key : CardStore::preferenceKeys)
    EXPECT_EQ(saved[key], every[key]) << key;
  EXPECT_FALSE(saved.contains("notAPreference"));
  // Adding or removing a preference key fails here until this number is changed with it.
  EXPECT_EQ(CardStore::preferenceKeys.size(), 14u);
}

TEST(CardMutations, ReadingAnOrdinaryAttachment) {
  StoreHarness harness;
  const std::string attached = harness.addAttachment("첨부 내용");
  const std::string sealedAway = harness.addAttachment("보호됨");
  // One readable card and five that must be refused for different reasons. "bad" holds a path out
  // to another file in place of an identifier, "gone" names a file that was never added, and
  // "none" names no file.
  CardStore& store = harness.open(documentWith({
      fileCard("f", attached, {{"sourceBookmark", "QUJD"}}),
      memo("m"),
      fileCard("p", sealedAway, {{"protected", true}}),
      fileCard("bad", "../state.vault"),
      fileCard("gone", "6F1D2C3B-0000-4000-8000-0000000000EE"),
      fileCard("none", ""),
  }));
  const CardStore::AttachmentRead read = store.readAttachment("f");
  EXPECT_EQ(read.data, bytesOf("첨부 내용"));
  // The read returns the same view of the card as a lookup does, so the bookmark stored with "f"
  // is not in it.
  EXPECT_EQ(read.card, *store.card("f"));
  EXPECT_FALSE(read.card.contains("sourceBookmark"));

  // A memo, a protected card and an unknown id share one message, so the answer does not tell them
  // apart.
  struct Case {
    const char* id;
    const char* error;
  } refusals[] = {
      {"m", "첨부파일 접근이 허용되지 않았어요."},
      {"p", "첨부파일 접근이 허용되지 않았어요."},
      {"missing", "첨부파일 접근이 허용되지 않았어요."},
      {"bad", "잘못된 첨부파일 식별자예요."},
      {"gone", "첨부파일을 찾지 못했어요. 원본 데이터를 유지했어요."},
      {"none", "첨부파일을 찾지 못했어요. 원본 데이터를 유지했어요."},
  };
  // Taken before the loop, so by the time "p" is checked the count also covers the row ahead of
  // it. A row that opens a file must not be placed before "p".
  const int opens = harness.fileSystem().calls("open");
  for (const auto& c : refusals) {
    expectUserFailure([&] { store.readAttachment(c.id); }, c.error);
    if (std::string_view(c.id) == "p") {
      EXPECT_EQ(harness.fileSystem().calls("open"), opens) << "a protected card is not touched";
    }
  }
}

// The faults below strike the store's writes in place and on the storage queue, as
// the application makes them.
using test::kBothWays;

// Every mutation over a state save that fails: the store, state.vault and every
// other file stay exactly as they were, and the same call succeeds afterwards.
TEST(CardMutations, AFailedSaveChangesNothing) {
  using Mutation = std::function<void(CardStore&, StoreDone)>;
  const Bytes bytes = bytesOf("새 첨부");
  // Saving new bytes renames the attachment into place first, so state.vault is the second rename
  // for those two rows. The others rename only state.vault.
  struct Case {
    const char* name;
    Mutation mutate;
    int stateRename; // which rename of the call writes state.vault
  } cases[] = {
      {"new memo", [](CardStore& s, StoreDone d) { s.upsertUnprotected(memo("new"), {}, {}, d); },
       1},
      {"changed memo",
       [](CardStore& s, StoreDone d) {
         s.upsertUnprotected(memo("m", {{"value", "x"}}), {}, {}, d);
       },
       1},
      {"new file card",
       [&](CardStore& s, StoreDone d) {
         s.upsertUnprotected(fileCard("new", ""), owned(bytes), {}, d);
       },
       2},
      {"replaced attachment",
       [&](CardStore& s, StoreDone d) {
         s.upsertUnprotected(fileCard("f", ""), owned(bytes), {}, d);
       },
       2},
      {"file card kept",
       [](CardStore& s, StoreDone d) {
         s.upsertUnprotected(fileCard("f", "", {{"title", "새"}}), {}, {}, d);
       },
       1},
      {"file card to memo",
       [](CardStore& s, StoreDone d) { s.upsertUnprotected(memo("f"), {}, {}, d); }, 1},
      {"delete",
       [](CardStore& s, StoreDone d) {
         s.deleteCards({"f", "m"}, nullptr, d);
       },
       1},
      {"pin", [](CardStore& s, StoreDone d) { s.setPinned("m", true, d); }, 1},
      {"reorder",
       [](CardStore& s, StoreDone d) {
         s.reorder({"m", "f"}, d);
       },
       1},
      {"preferences",
       [](CardStore& s, StoreDone d) {
         s.savePreferences({{"radius", 12}}, d);
       },
       1},
  };
  for (const test::Writes writes : kBothWays) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      StoreHarness harness(writes);
      const std::string attached = harness.addAttachment("첨부");
      CardStore& store = harness.open(documentWith(
          {fileCard("f", attached, {{"sourceBookmark", "QUJD"}}), memo("m")}, {{"radius", 4}}));
      const auto files = harness.files();
      const Json state = store.state();
      // Both ways of writing go through the same completion callback, and a failed save comes out
      // of this call as an exception.
      const auto mutate = [&] { harness.complete([&](StoreDone d) { c.mutate(store, d); }); };

      harness.fileSystem().failAt("rename", EIO, c.stateRename);
      EXPECT_THROW(mutate(), Failure);
      EXPECT_EQ(store.state(), state);
      // In the rows with new bytes the attachment was already in place when the state save failed,
      // so equal listings also show that it was taken away again.
      EXPECT_EQ(harness.files(), files);
      EXPECT_FALSE(store.cleanupWarning());

      harness.fileSystem().clear();
      ASSERT_NO_THROW(mutate());
      // Each row is a real change to the document, so the retry must alter the state; an unchanged
      // one would mean that the call did nothing.
      EXPECT_NE(store.state(), state);
      EXPECT_EQ(store.state(), harness.saved());
    }
  }
}

// The attachment goes to disk before state.vault, so a fault in its own write, sync or rename must
// end the save with no file added and the state file untouched.
TEST(CardMutations, AFailedAttachmentWriteLeavesNoFile) {
  for (const test::Writes writes : kBothWays) {
    StoreHarness harness(writes);
    CardStore& store = harness.open(documentWith({memo("m")}));
    const auto files = harness.files();
    const Bytes bytes = bytesOf("첨부");
    const auto save = [&] {
      harness.complete([&](StoreDone done) {
        store.upsertUnprotected(fileCard("new", ""), owned(bytes), {}, done);
      });
    };
    for (const char* call : {"write", "fsync", "rename"}) {
      harness.fileSystem().failAt(call, EIO);
      EXPECT_THROW(save(), Failure) << call;
      EXPECT_EQ(harness.files(), files) << call;
    }
    // The file is in place but the folder cannot be synced: it is removed again.
    harness.fileSystem().failAt("fsync", EIO, 2);
    EXPECT_THROW(save(), Failure);
    EXPECT_EQ(harness.files(), files);
  }
}

// By the fourth fsync the new state.vault has already been renamed into place. The caller gets an
// error, but the disk holds the new document, so memory must move on to it instead of rolling
// back.
TEST(CardMutations, AStateSaveThatCannotSyncTheFolderKeepsMemoryWithTheFolder) {
  for (const test::Writes writes : kBothWays) {
    StoreHarness harness(writes);
    CardStore& store = harness.open(documentWith({memo("m")}));
    const Bytes bytes = bytesOf("첨부");
    // fsyncs: the attachment, its folder, state.vault, then the folder again.
    harness.fileSystem().failAt("fsync", EIO, 4);
    EXPECT_THROW(harness.complete([&](StoreDone done) {
      store.upsertUnprotected(fileCard("new", ""), owned(bytes), {}, done);
    }),
                 UnsyncedWrite);
    harness.fileSystem().clear();
    EXPECT_EQ(store.state(), harness.saved());
    const Json* added = nullptr;
    for (const Json& item : store.state()["privateContent"]["items"])
      if (item["id"] == "new")
        added = &item;
    ASSERT_TRUE(added);
    // Unlike after a failed rename, the attachment must stay here, because the document on disk
    // now refers to it.
    EXPECT_TRUE(harness.exists(added->at("fileID").get<std::string>() + ".file"));
    EXPECT_EQ(store.readAttachment("new").data, bytes);
  }
}

// Child processes save a card over and over, each save made as the application
// makes it (in place, or written on the storage queue and landing through the main
// queue), and tell the parent over a pipe each save that was acknowledged. Killed at
// random moments, each leaves a whole document that holds at least the last
// acknowledged save, and at most the one after it.
TEST(CardMutations, AKilledSaveLoopLeavesAWholeDocumentAndNoAcknowledgedSaveMissing) {
  for (const test::Writes way : kBothWays) {
    SCOPED_TRACE(way == test::Writes::inPlace ? "in place" : "on the storage queue");
    test::TempDir temp;
    const std::filesystem::path folder = temp / "Tindlebox";
    const SecretBytes key = randomKey();
    // 200 memos of 600 characters make about 120,000 characters to write on each save. The letter
    // changes from card to card, and each card is compared after every kill.
    Json filler = Json::array();
    for (int i = 0; i < 200; ++i)
      filler.push_back(test::memo("f" + std::to_string(i), std::string(600, 'a' + i % 26)));
    Vault(folder, key.clone()).saveState(documentWith(filler));

    // The number of the last save known to have landed, with -1 for none. It carries over from
    // round to round, so numbering never starts again.
    int acknowledged = -1;
    for (int round = 0; round < 5; ++round) {
      int pipe[2];
      ASSERT_EQ(::pipe(pipe), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(pipe[0]);
        // The queues are built after the fork because a fork carries only the calling thread into
        // the child; a worker thread started earlier would not exist here.
        test::ManualMainQueue main;
        std::unique_ptr<ThreadSerialQueue> io;
        std::unique_ptr<StoreWrites> writes;
        if (way == test::Writes::onTheStorageQueue) {
          io = std::make_unique<ThreadSerialQueue>("test.storage", main);
          writes = std::make_unique<StoreWrites>(main, *io);
        } else {
          writes = std::make_unique<StoreWrites>();
        }
        Vault vault(folder, key.clone());
        CardStore store(vault, vault.loadState(), writes.get());
        // The loop has no exit of its own. The child ends by the parent's kill, or with status 3
        // if it cannot report a save.
        for (int i = acknowledged + 1;; ++i) {
          bool ended = false;
          store.upsertUnprotected(memo("counter", {{"value", std::to_string(i)}}), {}, {},
                                  [&, i](std::exception_ptr error) {
                                    ended = true;
                                    // The number is sent only after the save has ended without
                                    // error. A short write ends the child, which the parent
                                    // notices because the child then did not die from a signal.
                                    if (!error && ::write(pipe[1], &i, sizeof i) != sizeof i)
                                      _exit(3);
                                  });
          // The next save waits until this one has ended and the writer is idle. At most one save
          // can therefore be unreported at the kill, which is what the upper bound in the parent
          // rests on.
          main.turnUntil([&] { return ended && !writes->busy(); });
        }
      }
      ::close(pipe[1]);
      // The kills come after 40, 85, 130, 175 and 220 milliseconds, so they strike at different
      // points of the save loop.
      usleep(40000 + round * 45000);
      kill(child, SIGKILL);
      int status = 0;
      waitpid(child, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status));
      int told = 0;
      // What the child sent stays readable after its death. The loop ends because the parent has
      // closed its own writing end; with that still open, the last read would wait forever.
      while (::read(pipe[0], &told, sizeof told) == sizeof told)
        acknowledged = std::max(acknowledged, told);
      ::close(pipe[0]);

      Vault vault(folder, key.clone());
      const Json loaded = vault.loadState();
      const Json& items = loaded["privateContent"]["items"];
      ASSERT_TRUE(items.is_array()) << "round " << round;
      // 200 items means that no counter save has reached the disk yet; 201 means that the counter
      // was appended after the filler.
      ASSERT_TRUE(items.size() == 200u || items.size() == 201u) << "round " << round;
      for (int i = 0; i < 200; ++i)
        ASSERT_EQ(items[i], filler[i]) << "round " << round;
      // The counter's last save on disk: acknowledged, or written as it was killed.
      const int stored =
          items.size() == 201u ? std::stoi(items[200].at("value").get<std::string>()) : -1;
      // Say 41 was the last number reported. Finding 41 is fine, and so is 42, which may have
      // landed just before the kill cut off its report. Finding 40 would be a lost save, and 43
      // could not have been started.
      EXPECT_GE(stored, acknowledged) << "round " << round;
      EXPECT_LE(stored, acknowledged + 1) << "round " << round;
      // The next round continues from what is on disk, which may be one ahead of the last report,
      // so that save must survive the later kills too.
      acknowledged = stored;
    }
    // With the value still at -1 no counter was ever found on disk, and the bounds above would
    // have proved nothing.
    EXPECT_GE(acknowledged, 0) << "no save was acknowledged before the kills";
  }
}

// A list that reads as empty only because it is malformed is never written back.
TEST(CardMutations, MalformedListsAreNeverOverwritten) {
  const Json a = memo("a");
  const Json group = {{"id", "6F1D2C3B-0000-4000-8000-000000000001"}, {"name", "Work"}};
  // These values index both the mutations and the columns of the refusal table, so all three must
  // keep the same order.
  enum { upsert, remove, pin, reorder, preferences, count };
  const std::function<void(CardStore&)> mutations[count] = {
      [](CardStore& s) { s.upsertUnprotected(memo("new")); },
      [](CardStore& s) { s.deleteCards({"a"}); },
      [](CardStore& s) { s.setPinned("a", true); },
      [](CardStore& s) { s.reorder({"a"}); },
      [](CardStore& s) {
        s.savePreferences({{"radius", 1}});
      },
  };
  // A mutation is refused when something it depends on is malformed. Damaged items stop the four
  // card changes but not preferences, content that is not an object stops all five, and damaged
  // groups stop only the saving of a card.
  struct Case {
    const char* name;
    Json content;
    std::array<bool, count> refused;
  } cases[] = {
      {"items holding a string", {{"items", {a, "x"}}}, {true, true, true, true, false}},
      {"items as an object", {{"items", a}}, {true, true, true, true, false}},
      {"content as a string", "x", {true, true, true, true, true}},
      {"content as an array", Json::array({a}), {true, true, true, true, true}},
      {"groups holding a number",
       {{"items", {a}}, {"cardGroups", {group, 2}}},
       {true, false, false, false, false}},
  };
  for (const auto& c : cases) {
    for (int m = 0; m < count; ++m) {
      // Each pairing gets its own store, so a mutation that succeeds cannot change the document
      // the next one starts from.
      StoreHarness harness;
      const Json document = {{"privateContent", c.content}};
      CardStore& store = harness.open(document);
      if (c.refused[m]) {
        expectUserFailure([&] { mutations[m](store); }, kDamaged);
        EXPECT_EQ(harness.saved(), document) << c.name << " " << m;
        continue;
      }
      ASSERT_NO_THROW(mutations[m](store)) << c.name << " " << m;
      // What could not be read went back to disk as it was.
      const Json saved = harness.saved()["privateContent"];
      // A missing key reads as null, so a field absent from both documents compares equal and one
      // that was dropped or added does not.
      auto at = [](const Json& object, const char* key) {
        const Json* value = member(object, key);
        return value ? *value : Json();
      };
      EXPECT_EQ(at(saved, "cardGroups"), at(c.content, "cardGroups")) << c.name << " " << m;
      // The other mutations may rewrite the items, so only the preferences save must return them
      // exactly as they were, damaged or not.
      if (m == preferences) {
        EXPECT_EQ(at(saved, "items"), at(c.content, "items")) << c.name;
      }
    }
  }
}

} // namespace
} // namespace zindle::card_mutations_test
