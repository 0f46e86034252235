// Converting legacy protected cards, retiring a migration backup, and the flags
// that tell whether that work is due.
#include "storage/card_store.h"

#include "base/base64.h"
#include "base/uuid.h"
#include "support/card_documents.h"
#include "support/envelopes.h"
#include "support/store_harness.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zindle::protected_migration_test {
namespace {

using test::bytesOf;
using test::envelopeFiles;
using test::expectUserFailure;
using test::ids;
using test::memo;
using test::plain;
using test::savedItems;
using test::StoreHarness;
using ByteSpan = CardStore::ByteSpan;

// The one group that documentWith puts into each document. A card that names this id keeps its
// groupID through a conversion, while the id ending in FF further down matches no group and is
// dropped.
constexpr const char* kGroup = "6F1D2C3B-0000-4000-8000-000000000001";
// Expected while some card still depends on the backup: a legacy card is left in the document, or
// a record's protectedRef is the backup's own reference.
constexpr const char* kIncomplete = "보호 자료 이전이 완료되지 않아 복구 기록을 유지했어요.";
// Expected when the document itself is at fault, before the backup's contents matter:
// protectedBackupRef is not text, or protectedStorageVersion is absent or not 1.
constexpr const char* kFormat = "이전 복구 기록의 형식을 확인하지 못해 원본을 유지했어요.";
// Expected when the backup opens with the key but holds the wrong shape: a version other than 1, a
// state that is not an object, or a migrated reference that is not text.
constexpr const char* kUnverified = "이전 복구 기록을 검증하지 못해 원본을 유지했어요.";

// Legacy means marked protected while the value still lies in the document and no protectedRef
// exists. The fields in extra are merged last and win, so {"value", 5} replaces the text passed as
// value.
Json legacyMemo(const std::string& id, const std::string& value, Json extra = Json::object()) {
  Json card = {
      {"id", id}, {"type", "text"}, {"title", "옛 " + id}, {"value", value}, {"protected", true}};
  card.update(extra);
  return card;
}

// The file counterpart of legacyMemo: value is the file's name, and fileID leads to the
// attachment, kept in the folder as fileID + ".file".
Json legacyFile(const std::string& id, const std::string& fileID, Json extra = Json::object()) {
  Json card = {{"id", id},         {"type", "file"},    {"title", "옛 파일"},
               {"value", "a.pdf"}, {"protected", true}, {"fileID", fileID}};
  card.update(extra);
  return card;
}

// Fields in top land beside privateContent, which is where the storage version, the backup
// reference and the retired lists live. A privateContent passed in top would be overwritten.
Json documentWith(Json items, Json top = Json::object()) {
  top["privateContent"] = {
      {"items", std::move(items)},
      {"cardGroups", Json::array({{{"id", kGroup}, {"name", "일"}}})},
  };
  return top;
}

TEST(ProtectedMigration, LegacyCardsAreConvertedInOneSave) {
  StoreHarness harness;
  const SecretBytes key = randomKey();
  // The store is opened twice. The first one seals "done" for real, so that its saved record can
  // be mixed with hand-written legacy records in the second document.
  harness.open(documentWith(Json::array()));
  harness.store().protectedCards().protectCard(memo("done", "이미 봉인"), {}, key);
  // Copied before the store is reopened. Finding the same reference after the conversion shows
  // that a card with an envelope is left alone and not sealed again.
  const std::string doneRef = *harness.store().protectedCards().protectedRevision("done");

  const std::string attached = harness.addAttachment("옛 첨부");
  // Starts with the saved record of "done", so the pushes below give the order done, a, plain, f,
  // stray. The checks on converted[0] to converted[4] rely on these positions.
  Json items = savedItems(harness);
  items.push_back(legacyMemo("a", "옛 비밀", {{"pinned", true}, {"groupID", kGroup}}));
  items.push_back(memo("plain", "보통"));
  items.push_back(legacyFile("f", attached, {{"sourceBookmark", base64Encode(bytesOf("원본"))}}));
  // A group deleted long ago must not block the conversion.
  items.push_back(legacyMemo("stray", "v", {{"groupID", "6F1D2C3B-0000-4000-8000-0000000000FF"}}));
  // The document is built from the items alone, so it carries no protectedStorageVersion. The 1
  // found after the conversion must therefore have been written by migrateProtected.
  CardStore& store = harness.open(documentWith(items));
  ASSERT_TRUE(store.protectedCards().needsProtectedMigration());
  // Even the right key does not open a legacy card directly. It has to be converted first, and the
  // refusal says so instead of returning the value from the document.
  expectUserFailure([&] { store.protectedCards().readProtected("a", key); },
                    "기존 보호 데이터의 보안 전환이 필요해요.");

  store.protectedCards().migrateProtected(key);
  EXPECT_FALSE(store.protectedCards().needsProtectedMigration());
  const Json saved = harness.saved();
  EXPECT_EQ(saved["protectedStorageVersion"], 1);
  const Json& converted = saved["privateContent"]["items"];
  EXPECT_EQ(converted[0]["protectedRef"], doneRef);
  // The whole record is compared, so a leftover value would fail the check. Title, pin and group
  // stay readable without the key; only the secret moves into the envelope.
  EXPECT_EQ(converted[1], Json({{"id", "a"},
                                {"type", "text"},
                                {"title", "옛 a"},
                                {"pinned", true},
                                {"protected", true},
                                {"groupID", kGroup},
                                {"protectedTitleVersion", 1},
                                {"protectedRef", *store.protectedCards().protectedRevision("a")}}));
  EXPECT_EQ(converted[2], memo("plain", "보통"));
  // The file card loses both its attachment id and its bookmark here. The read of "f" below finds
  // them again inside the envelope.
  EXPECT_FALSE(converted[3].contains("fileID"));
  EXPECT_FALSE(converted[3].contains("sourceBookmark"));
  EXPECT_FALSE(converted[4].contains("groupID"));
  // The old attachment goes only because its bytes now live in the envelope. Since the removal
  // worked, no retired list stays behind to ask for another try.
  EXPECT_FALSE(harness.exists(attached + ".file"));
  EXPECT_FALSE(saved.contains("retiredAttachmentIDs"));

  EXPECT_EQ(store.protectedCards().readProtected("a", key).card["value"], "옛 비밀");
  EXPECT_EQ(store.protectedCards().readProtected("done", key).card["value"], "이미 봉인");
  const ProtectedCard file = store.protectedCards().readProtected("f", key);
  EXPECT_EQ(plain(file.attachment), bytesOf("옛 첨부"));
  EXPECT_EQ(file.card["sourceBookmark"], base64Encode(bytesOf("원본")));
  // One envelope each for done, a, f and stray. A fifth would be an orphan that no record names.
  EXPECT_EQ(envelopeFiles(harness.vault()).size(), 4u);
}

TEST(ProtectedMigration, AFailedConversionLeavesNothingBehind) {
  // Both ways of writing must undo the same things, although on the queue the error arrives
  // through the done callback and not straight from the call.
  for (const test::Writes writes : test::kBothWays) {
    SCOPED_TRACE(writes == test::Writes::inPlace ? "in place" : "on the storage queue");
    StoreHarness harness(writes);
    const SecretBytes key = randomKey();
    const std::string attached = harness.addAttachment("첨부");
    // The order matters for the counted faults: "a" is sealed first and "f" second, so a fault at
    // the second envelope strikes when one new envelope already exists.
    const Json document = documentWith({legacyMemo("a", "첫째"), legacyFile("f", attached)});
    CardStore& store = harness.open(document);
    // Taken before any attempt. Comparing names and contents catches both a stray new envelope and
    // a changed or missing old file.
    const auto files = harness.files();
    const auto migrate = [&] {
      harness.complete([&](StoreDone done) { store.protectedCards().migrateProtected(key, done); });
    };

    // The second card's envelope fails: the first card's new envelope goes too.
    harness.fileSystem().failAt("rename", EIO, 2);
    // Renames are counted from the moment the fault is set: 1 puts the envelope of "a" in place, 2
    // that of "f", 3 the saved document. The second is the one that fails here.
    EXPECT_THROW(migrate(), Failure);
    harness.fileSystem().clear();
    EXPECT_EQ(harness.files(), files);
    EXPECT_EQ(harness.saved(), document);
    // The document in memory has to match the one on disk. If it already held the new references,
    // a later save would write references to envelopes that were taken back.
    EXPECT_EQ(store.state(), document);

    // So does a failed save, and a file that cannot be read for now.
    harness.fileSystem().failAt("rename", EIO, 3);
    // With the third rename failing, both envelopes are complete and only the document is not.
    // Nothing on disk names them yet, so both are removed again.
    EXPECT_THROW(migrate(), Failure);
    harness.fileSystem().clear();
    EXPECT_EQ(harness.files(), files);
    // A read error is not the same as a missing file. The attachment may be readable later, so the
    // whole conversion fails here and the card is not turned into a placeholder for lost data.
    harness.fileSystem().failAt("read", EIO);
    EXPECT_THROW(migrate(), Failure);
    harness.fileSystem().clear();
    EXPECT_EQ(harness.files(), files);
    EXPECT_EQ(harness.saved(), document);
    EXPECT_TRUE(store.protectedCards().needsProtectedMigration());

    // And the conversion goes through once nothing fails.
    migrate();
    // The same store object is used after three failures, without reopening, so this also shows
    // that no half-finished state stays in memory.
    EXPECT_FALSE(store.protectedCards().needsProtectedMigration());
    EXPECT_EQ(store.state(), harness.saved());
  }
}

// A legacy record that only today's input rules refuse is carried as stored; one
// whose data is gone becomes a placeholder that opens with the reason and that the
// key deletes. Either way the conversion goes through and the other cards work.
TEST(ProtectedMigration, NoLegacyRecordHoldsTheOthersBack) {
  using Record = std::function<Json(StoreHarness&, const std::string& id)>;
  // Each case adds one odd legacy record to a document that is otherwise in order. Where lost is
  // null the record must come through readable; otherwise lost is the message that reading it must
  // give.
  struct Case {
    const char* name;
    std::string id;
    // A function and not a ready record, because some cases must first put an attachment into the
    // folder of the harness that the loop creates.
    Record record;
    const char* lost = nullptr; // nothing: carried
  } cases[] = {
      {"a blank title", "x",
       [](StoreHarness&, const std::string& id) {
         return legacyMemo(id, "옛 비밀", {{"title", "  "}});
       }},
      {"an id over 160 bytes", std::string(161, 'x'),
       [](StoreHarness&, const std::string& id) { return legacyMemo(id, "옛 비밀"); }},
      {"an id with a zero-width joiner", "a\u200Db",
       [](StoreHarness&, const std::string& id) { return legacyMemo(id, "옛 비밀"); }},
      {"a value over today's limit", "x",
       [](StoreHarness&, const std::string& id) {
         // One byte more than 1,000,000. The record must still come through whole, since refusing
         // it would leave the user with a card that can never be converted.
         return legacyMemo(id, std::string(1'000'001, 'v'));
       }},
      {"a file name with a slash", "x",
       [](StoreHarness& h, const std::string& id) {
         return legacyFile(id, h.addAttachment("첨부"), {{"value", "a/b.pdf"}});
       }},
      {"a value that is not text", "x",
       [](StoreHarness&, const std::string& id) {
         return legacyMemo(id, "", {{"value", 5}});
       },
       "카드 형식 또는 크기가 올바르지 않아요."},
      {"a missing attachment file", "x",
       [](StoreHarness&, const std::string& id) { return legacyFile(id, makeUuid()); },
       "첨부파일을 찾지 못했어요. 원본 데이터를 유지했어요."},
      {"a damaged attachment file", "x",
       [](StoreHarness& h, const std::string& id) {
         // Unlike the case above, the file exists but its bytes do not open. The reason given must
         // therefore be damage and not a missing file.
         const std::string fileID = makeUuid();
         h.vault().writeSealed(bytesOf("not sealed under the storage key"), fileID + ".file");
         return legacyFile(id, fileID);
       },
       "저장된 데이터가 손상되었거나 다른 키로 잠겨 있어 열 수 없어요."},
      {"a damaged bookmark", "x",
       [](StoreHarness& h, const std::string& id) {
         // The line break at the end is enough to make the bookmark count as damaged. The
         // attachment is intact, and the check on the sealed record below makes sure that it is
         // kept.
         return legacyFile(id, h.addAttachment("첨부"), {{"sourceBookmark", "QUJD\n"}});
       },
       "원본 파일의 위치 정보가 손상되었어요."},
      {"a reference that is not text", "x",
       [](StoreHarness&, const std::string& id) {
         // A protectedRef that is not text cannot lead to an envelope, so the record counts as
         // work for the migration even though the field is present.
         return Json{{"id", id},
                     {"type", "text"},
                     {"title", "t"},
                     {"protected", true},
                     {"protectedRef", 7}};
       },
       "보호 데이터 식별자가 손상되었어요."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreHarness harness;
    const SecretBytes key = randomKey();
    harness.open(documentWith(Json::array()));
    harness.store().protectedCards().protectCard(memo("done", "이미 봉인"), {}, key);
    Json document = harness.saved();
    const Json record = c.record(harness, c.id);
    // An ordinary legacy card goes in before the odd one, giving the order done, good, odd. It
    // shows that the odd record does not stop its neighbour from being converted.
    document["privateContent"]["items"].push_back(legacyMemo("good", "옛 것"));
    document["privateContent"]["items"].push_back(record);
    // This backup is well formed, so whether it is retired depends only on whether every protected
    // card opens.
    const std::string backupRef = makeUuid();
    document["protectedBackupRef"] = backupRef;
    test::sealEnvelope(
        harness.vault(), key, backupRef, "migration-backup",
        {{"version", 1}, {"state", Json::object()}, {"migratedReferences", Json::object()}});
    CardStore& store = harness.open(document);

    ASSERT_NO_THROW(store.protectedCards().migrateProtected(key));
    EXPECT_FALSE(store.protectedCards().needsProtectedMigration());
    EXPECT_EQ(store.protectedCards().readProtected("good", key).card["value"], "옛 것");
    EXPECT_EQ(store.protectedCards().readProtected("done", key).card["value"], "이미 봉인");
    // Holds for the lost records too: a damaged attachment file is removed once its card has
    // become a placeholder.
    for (const auto& [name, bytes] : harness.files())
      EXPECT_FALSE(name.ends_with(".file")) << name << ": the old attachment is retired";

    // Carried records end here. All their cards open, so the backup is retired by the same call
    // that converted them.
    if (!c.lost) {
      const ProtectedCard carried = store.protectedCards().readProtected(c.id, key);
      EXPECT_EQ(carried.card["value"], record["value"]);
      EXPECT_EQ(carried.card["title"], record["title"]);
      if (record["type"] == "file") {
        EXPECT_EQ(plain(carried.attachment), bytesOf("첨부"));
      }
      EXPECT_FALSE(harness.saved().contains("protectedBackupRef"));
      continue;
    }
    expectUserFailure([&] { store.protectedCards().readProtected(c.id, key); }, c.lost);
    // Reading only the metadata has to report the same reason, so a caller that never asks for the
    // attachment also learns that the data is lost.
    expectUserFailure([&] { store.protectedCards().readProtectedMetadata(c.id, key); }, c.lost);
    // What is left of it is sealed, not dropped.
    const Json sealed = Json::parse(test::openEnvelope(
        harness.vault(), key, *store.protectedCards().protectedRevision(c.id), c.id));
    // The envelope is opened directly with the key, past the store, because the store's own reads
    // answer with the reason and do not show what was kept.
    EXPECT_EQ(sealed["card"]["title"], record["title"]);
    if (record.contains("sourceBookmark")) {
      EXPECT_EQ(sealed["attachment"], base64Encode(bytesOf("첨부")));
    }
    // The backup stays until every protected card opens.
    EXPECT_EQ(harness.saved()["protectedBackupRef"], backupRef);

    expectUserFailure([&] { store.deleteCards({c.id}); },
                      "보호된 카드를 삭제하려면 이 컴퓨터 인증이 필요해요.");
    // Removing the only card that does not open also clears the way for the backup: "done" and
    // "good" both open, so this one deletion retires the backup as well.
    store.deleteCards({c.id}, &key);
    EXPECT_EQ(ids(savedItems(harness)), (std::vector<std::string>{"done", "good"}));
    // An exact set, so it shows that both the placeholder's envelope and the backup's envelope
    // have left the folder.
    EXPECT_EQ(
        envelopeFiles(harness.vault()),
        (std::set<std::string>{*store.protectedCards().protectedRevision("done") + ".protected",
                               *store.protectedCards().protectedRevision("good") + ".protected"}));
    EXPECT_FALSE(harness.saved().contains("protectedBackupRef"));
  }
}

// A migration backup is retired only once every protected card opens from its
// own envelope; otherwise the document and every file stay as they were.
TEST(ProtectedMigration, RetiringTheMigrationBackup) {
  using Change = std::function<void(Json & document, Json & backup)>;
  // The two calls that can retire a backup: migrateProtected, and deleteCards when it is given the
  // key.
  enum Via { migrating, deleting };
  struct Case {
    const char* name;
    // Runs after both the document and the backup are complete but before the backup is sealed and
    // the store opened, so a case can spoil either one.
    Change change;
    const char* message; // nothing: retired
    Via via = migrating;
  } cases[] = {
      {"everything in order", [](Json&, Json&) {}, nullptr},
      {"with a deletion", [](Json&, Json&) {}, nullptr, deleting},
      {"a reference that is not text", [](Json& d, Json&) { d["protectedBackupRef"] = 5; },
       kFormat},
      {"no storage version", [](Json& d, Json&) { d.erase("protectedStorageVersion"); }, kFormat},
      {"storage version 2", [](Json& d, Json&) { d["protectedStorageVersion"] = 2; }, kFormat},
      {"a legacy card left",
       [](Json& d, Json&) { d["privateContent"]["items"].push_back(legacyMemo("legacy", "v")); },
       kIncomplete, deleting},
      {"a card still using the backup",
       [](Json& d, Json&) {
         // items[0] is the memo "spare", and items[1] is "p", which protectCard appended. A
         // reference to the backup blocks its removal even on a record that was never sealed here.
         d["privateContent"]["items"][0]["protectedRef"] = d["protectedBackupRef"];
       },
       kIncomplete},
      {"the backup file gone", [](Json& d, Json&) { d["protectedBackupRef"] = makeUuid(); },
       "보호 데이터 파일을 찾지 못했어요."},
      {"backup version 2", [](Json&, Json& b) { b["version"] = 2; }, kUnverified},
      {"backup state not a dictionary", [](Json&, Json& b) { b["state"] = "x"; }, kUnverified},
      {"a migrated reference to a number", [](Json&, Json& b) { b["migratedReferences"]["x"] = 1; },
       kUnverified},
      {"a protected card without a text id",
       [](Json& d, Json&) {
         // The reference is a fresh id with no file behind it, yet the expected message is about
         // the card's id. The id is therefore checked before its envelope is looked for.
         d["privateContent"]["items"].push_back(
             {{"type", "text"}, {"protected", true}, {"protectedRef", makeUuid()}});
       },
       "보호 카드 식별자가 손상되었어요."},
      {"a protected card whose envelope is gone",
       [](Json& d, Json&) { d["privateContent"]["items"][1]["protectedRef"] = makeUuid(); },
       "보호 데이터 파일을 찾지 못했어요."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreHarness harness;
    const SecretBytes key = randomKey();
    // "spare" is there for the cases that go through a deletion: they need a card to delete that
    // is not the protected one.
    harness.open(documentWith({memo("spare", "")}));
    harness.store().protectedCards().protectCard(memo("p", "비밀"), {}, key);
    Json document = harness.saved();
    const std::string backupRef = makeUuid();
    document["protectedStorageVersion"] = 1;
    document["protectedBackupRef"] = backupRef;
    Json backup = {{"version", 1},
                   {"state", {{"privateContent", Json::object()}}},
                   {"migratedReferences", {{"p", backupRef}}}};
    c.change(document, backup);
    // Sealed under backupRef even when the case changed the document's reference. That is how "the
    // backup file gone" works: the document names a fresh id that no file has.
    test::sealEnvelope(harness.vault(), key, backupRef, "migration-backup", backup);
    CardStore& store = harness.open(document);
    // True for each case, also for the reference 5. The flag asks only whether the field is there;
    // its form is checked when the cleanup runs.
    ASSERT_TRUE(store.protectedCards().needsProtectedBackupCleanup());
    const auto files = harness.files();

    auto act = [&] {
      if (c.via == deleting)
        store.deleteCards({"spare"}, &key);
      else
        store.protectedCards().migrateProtected(key);
    };
    if (c.message) {
      expectUserFailure(act, c.message);
      // In the deletion case this also means that "spare" is still listed: a backup that cannot be
      // retired refuses the whole deletion and not just the cleanup.
      EXPECT_EQ(harness.saved(), document);
      EXPECT_EQ(harness.files(), files);
      continue;
    }
    ASSERT_NO_THROW(act());
    const Json saved = harness.saved();
    EXPECT_FALSE(saved.contains("protectedBackupRef"));
    EXPECT_FALSE(store.protectedCards().needsProtectedBackupCleanup());
    EXPECT_FALSE(harness.exists(backupRef + ".protected"));
    // Only what could not be removed stays listed: here a file that never existed
    // is dropped as removed.
    EXPECT_FALSE(saved.contains("retiredProtectedBackupRefs"));
    EXPECT_FALSE(store.cleanupWarning());
    EXPECT_EQ(store.protectedCards().readProtected("p", key).card["value"], "비밀");
  }
}

TEST(ProtectedMigration, TheRetiredListIsSortedAndKeepsWhatCannotBeRemoved) {
  StoreHarness harness;
  const SecretBytes key = randomKey();
  harness.open(documentWith(Json::array()));
  harness.store().protectedCards().protectCard(memo("p", "비밀"), {}, key);
  Json document = harness.saved();
  // Fixed and in capitals so that its place in the sorted list is known: capital letters sort
  // before small ones, which puts it ahead of "aa" and "zz".
  const std::string backupRef = "FFFFFFFF-0000-4000-8000-000000000000";
  document["protectedStorageVersion"] = 1;
  document["protectedBackupRef"] = backupRef;
  // Unsorted, and it already names the backup that is about to be retired. Adding it again must
  // not list it twice: zz, backupRef, aa becomes backupRef, aa, zz.
  document["retiredProtectedBackupRefs"] = {"zz", backupRef, "aa"};
  test::sealEnvelope(
      harness.vault(), key, backupRef, "migration-backup",
      Json{{"version", 1}, {"state", Json::object()}, {"migratedReferences", Json::object()}});
  CardStore& store = harness.open(document);
  harness.fileSystem().failAt("unlink", EACCES);
  // Does not throw although the file cannot be removed. The document no longer needs the backup,
  // so the leftover is a matter for the list and the warning.
  store.protectedCards().migrateProtected(key);
  EXPECT_EQ(harness.saved()["retiredProtectedBackupRefs"], Json::array({backupRef, "aa", "zz"}));
  EXPECT_TRUE(harness.exists(backupRef + ".protected"));
  EXPECT_TRUE(store.cleanupWarning());
  // The fault is not cleared first, yet this pass removes the file, so it struck one call only.
  // Just the reference whose file went leaves the list; "aa" and "zz" stay.
  store.protectedCards().migrateProtected(key);
  EXPECT_FALSE(harness.exists(backupRef + ".protected"));
  EXPECT_EQ(harness.saved()["retiredProtectedBackupRefs"], Json::array({"aa", "zz"}));
}

TEST(ProtectedMigration, WithNothingToConvertOnlyTheRemovalsAreRetried) {
  StoreHarness harness;
  const std::string leftover = harness.addAttachment("남은 파일");
  const Json document = documentWith({memo("a", "")}, {{"retiredAttachmentIDs", {leftover}}});
  CardStore& store = harness.open(document);
  // This key has sealed nothing. With no legacy card and no backup there is nothing to open, so
  // the pending removals go ahead whichever key is given.
  const SecretBytes anyKey = randomKey();
  store.protectedCards().migrateProtected(anyKey);
  EXPECT_FALSE(harness.exists(leftover + ".file"));
  EXPECT_FALSE(harness.saved().contains("retiredAttachmentIDs"));
  EXPECT_FALSE(store.retiredFiles().hasPendingCleanup());
  // The retry rewrites the document only to drop the list; the cards and groups come out as they
  // went in.
  EXPECT_EQ(harness.saved()["privateContent"], document["privateContent"]);
}

TEST(ProtectedMigration, Flags) {
  const Json placeholder = {{"id", "p"},
                            {"type", "text"},
                            {"protected", true},
                            {"protectedRef", "9A000000-0000-4000-8000-000000000001"}};
  const Json legacy = legacyMemo("l", "v");
  // Counts twice: as work for the migration, because the reference is not text, and as protected
  // data, because a reference is present.
  const Json refOfAnyType = {{"id", "n"}, {"protected", true}, {"protectedRef", 3}};
  const Json plainMemo = memo("m", "");
  struct Case {
    const char* name;
    Json items;
    Json top;
    // Expected answers in the order of the checks below. The last one follows references and
    // backups: a legacy card alone gives false, although its id is listed and it needs the
    // migration.
    bool migration, backup, pending, data;
    std::vector<std::string> ids;
  } cases[] = {
      {"empty", Json::array(), Json::object(), false, false, false, false, {}},
      {"ordinary", {plainMemo}, Json::object(), false, false, false, false, {}},
      {"a placeholder", {plainMemo, placeholder}, Json::object(), false, false, false, true, {"p"}},
      {"a legacy card", {legacy}, Json::object(), true, false, false, false, {"l"}},
      {"a reference of another type",
       {refOfAnyType},
       Json::object(),
       true,
       false,
       false,
       true,
       {"n"}},
      {"a protected card without text id",
       {{{"protected", true}, {"protectedRef", "x"}}},
       Json::object(),
       false,
       false,
       false,
       true,
       {}},
      {"a backup of any type",
       {plainMemo},
       {{"protectedBackupRef", 7}},
       false,
       true,
       false,
       true,
       {}},
      {"retired attachments",
       {plainMemo},
       {{"retiredAttachmentIDs", {"a"}}},
       false,
       false,
       true,
       false,
       {}},
      {"retired envelopes",
       {plainMemo},
       {{"retiredProtectedBackupRefs", {"a"}}},
       false,
       false,
       true,
       false,
       {}},
      {"empty lists",
       {plainMemo},
       {{"retiredAttachmentIDs", Json::array()}, {"retiredProtectedBackupRefs", Json::array()}},
       false,
       false,
       false,
       false,
       {}},
      {"lists of another kind",
       {plainMemo},
       {{"retiredAttachmentIDs", "a"}, {"retiredProtectedBackupRefs", {"a", 1}}},
       false,
       false,
       false,
       false,
       {}},
      {"everything",
       {legacy, placeholder},
       {{"protectedBackupRef", "x"}, {"retiredAttachmentIDs", {"a"}}},
       true,
       true,
       true,
       true,
       {"l", "p"}},
  };
  // No key or envelope is used here, so the answers come from the document alone. Malformed lists
  // count as none: {"a", 1} holds something other than text, so nothing is pending.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreHarness harness;
    CardStore& store = harness.open(documentWith(c.items, c.top));
    EXPECT_EQ(store.protectedCards().needsProtectedMigration(), c.migration);
    EXPECT_EQ(store.protectedCards().needsProtectedBackupCleanup(), c.backup);
    EXPECT_EQ(store.retiredFiles().hasPendingCleanup(), c.pending);
    EXPECT_EQ(store.protectedCards().hasProtectedData(), c.data);
    // A protected record without a text id is left out of this list although hasProtectedData
    // still reports it. The ids follow the order of the document, as with "l" before "p".
    EXPECT_EQ(store.protectedCards().protectedCardIDs(), c.ids);
  }
}

} // namespace
} // namespace zindle::protected_migration_test
