// Saving cards as protected, turning them back, deleting them and changing their
// source bookmark, with the protection key.
#include "storage/card_store.h"

#include "base/base64.h"
#include "base/uuid.h"
#include "support/card_documents.h"
#include "support/envelopes.h"
#include "support/store_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace zindle::protected_mutations_test {
namespace {

using test::bytesOf;
using test::documentWith;
using test::envelopeFiles;
using test::expectAuthenticationFailure;
using test::expectUserFailure;
using test::ids;
using test::memo;
using test::owned;
using test::plain;
using test::savedItems;
using test::StoreHarness;
using ByteSpan = CardStore::ByteSpan;

// What cleanupWarning returns when a change was saved but an old envelope could not be removed. It
// is a notice and not a failure: the call that caused it returns normally.
const std::string kBackupWarning =
    "변경 사항은 저장됐지만 이전 암호화 복구 기록 정리가 남아 있어요. 앱을 다시 열고 보호 카드를 "
    "열면 재시도해요.";

// A file card that names no attachment.
Json fileCard(const std::string& id, Json extra = Json::object()) {
  // The empty second argument leaves the attachment unnamed. For a card that already has one this
  // means "keep it"; for a new card it is refused unless bytes come along.
  return test::fileCard(id, "", std::move(extra));
}

// Seals `card` through the harness's store, in place or on the storage queue, and
// rethrows what its save ended with.
void protect(StoreHarness& harness, const Json& card, const SecretBytes& key,
             std::optional<ByteSpan> attachment = std::nullopt,
             std::optional<ByteSpan> bookmark = std::nullopt) {
  // The lambda borrows all the arguments by reference. That works on the storage queue too,
  // because complete comes back only with the outcome of the save.
  harness.complete([&](StoreDone done) {
    harness.store().protectedCards().protectCard(card, attachment, key, bookmark, done);
  });
}

const char* named(test::Writes writes) {
  return writes == test::Writes::inPlace ? "in place" : "on the storage queue";
}

// Each sealing gives the card a new reference and so a new file name; take the name before an edit
// to be able to look for the old file afterwards. For a card without an envelope, value() throws.
std::string envelopeName(const CardStore& store, std::string_view id) {
  return store.protectedCards().protectedRevision(id).value() + ".protected";
}

TEST(ProtectedMutations, ProtectingAndEditing) {
  StoreHarness harness;
  const SecretBytes key = randomKey();
  const std::string attached = harness.addAttachment("보통 첨부");
  // Three ordinary cards in a fixed order. "z" is never touched and shows that protecting "a" and
  // "f" moves nothing, while the new card lands after it.
  CardStore& store = harness.open(documentWith(
      {memo("a", "보통 메모"),
       fileCard("f", {{"fileID", attached}, {"sourceBookmark", base64Encode(bytesOf("원본"))}}),
       memo("z", "")}));

  // An ordinary memo becomes protected in place; a new card is appended.
  store.protectedCards().protectCard(memo("a", "보통 메모"), {}, key);
  store.protectedCards().protectCard(memo("new", "새 비밀"), {}, key);
  EXPECT_EQ(ids(savedItems(harness)), (std::vector<std::string>{"a", "f", "z", "new"}));
  // The record stays in its place but its value is gone from the document; from here on only the
  // envelope holds it.
  EXPECT_FALSE(savedItems(harness)[0].contains("value"));

  // An ordinary file card takes its attachment and source into the envelope;
  // the old attachment file is retired and removed.
  store.protectedCards().protectCard(fileCard("f"), {}, key);
  EXPECT_FALSE(harness.exists(attached + ".file"));
  // A retired id is listed so that a failed removal can be tried again. The file is gone, so an
  // entry still listed here would stand for work already done.
  EXPECT_FALSE(harness.saved().contains("retiredAttachmentIDs"));
  EXPECT_FALSE(store.cleanupWarning());
  ProtectedCard read = store.protectedCards().readProtected("f", key);
  EXPECT_EQ(plain(read.attachment), bytesOf("보통 첨부"));
  EXPECT_EQ(read.card["sourceBookmark"], base64Encode(bytesOf("원본")));

  // A title edit seals the same attachment and source under a new reference and
  // removes the old envelope after the save.
  const std::string before = envelopeName(store, "f");
  // The card passed in brings neither bytes nor a bookmark, so both must be taken from the old
  // envelope, which is why an edit needs the key that sealed it.
  store.protectedCards().protectCard(fileCard("f", {{"title", "새 제목"}}), {}, key);
  const std::string after = envelopeName(store, "f");
  EXPECT_NE(after, before);
  EXPECT_FALSE(harness.exists(before));
  EXPECT_FALSE(harness.saved().contains("retiredProtectedBackupRefs"));
  read = store.protectedCards().readProtected("f", key);
  EXPECT_EQ(read.card["title"], "새 제목");
  EXPECT_EQ(plain(read.attachment), bytesOf("보통 첨부"));
  EXPECT_EQ(read.card["sourceBookmark"], base64Encode(bytesOf("원본")));

  // New bytes drop the old source unless a new one comes with them.
  store.protectedCards().protectCard(fileCard("f"), ByteSpan(bytesOf("새 첨부")), key);
  read = store.protectedCards().readProtected("f", key);
  EXPECT_EQ(plain(read.attachment), bytesOf("새 첨부"));
  EXPECT_FALSE(read.card.contains("sourceBookmark"));
  // A bookmark describes where particular bytes came from. Here both are replaced together, so the
  // new bookmark is stored and not dropped as it was one step before.
  store.protectedCards().protectCard(fileCard("f"), ByteSpan(bytesOf("셋째")), key,
                                     ByteSpan(bytesOf("새 원본")));
  EXPECT_EQ(store.protectedCards().readProtected("f", key).card["sourceBookmark"],
            base64Encode(bytesOf("새 원본")));

  // "f" has been sealed four times by now: on protecting, on the title edit and with two sets of
  // new bytes. Only the last envelope may remain, beside those of "a" and "new".
  EXPECT_EQ(envelopeFiles(harness.vault()),
            (std::set<std::string>{envelopeName(store, "a"), envelopeName(store, "new"),
                                   envelopeName(store, "f")}));
}

TEST(ProtectedMutations, RefusalsWriteNothing) {
  StoreHarness harness;
  const SecretBytes key = randomKey();
  const std::string attached = harness.addAttachment("첨부");
  // Each record prepares one refusal: "f" has a real attachment, "gone" names a file that does not
  // exist, "m" is a plain memo, and "legacy" is protected but still has its value in the document.
  const Json document = documentWith(
      {fileCard("f", {{"fileID", attached}}),
       fileCard("gone", {{"fileID", "6F1D2C3B-0000-4000-8000-0000000000EE"}}),
       memo("m", "v"),
       {{"id", "legacy"}, {"type", "text"}, {"title", "t"}, {"value", "v"}, {"protected", true}}});
  CardStore& store = harness.open(document);
  // Sealed before the snapshots, so that they include an envelope which the refused calls must
  // leave alone.
  store.protectedCards().protectCard(memo("p", "비밀"), {}, key);
  // One snapshot serves all the cases, because they share a single store. A refusal that changed
  // anything would show in its own case and in those that follow.
  const auto files = harness.files();
  const Json state = store.state();
  const Bytes bytes = bytesOf("x");
  struct Case {
    const char* name;
    std::function<void()> action;
    const char* message;
  } cases[] = {
      {"another attachment's id",
       [&] {
         // "f" has a different attachment. A card may repeat its own file's id or leave it out,
         // but it cannot take over another file by naming it.
         store.protectedCards().protectCard(
             fileCard("f", {{"fileID", "6F1D2C3B-0000-4000-8000-0000000000AA"}}), {}, key);
       },
       "첨부파일을 다시 선택해주세요."},
      {"an attachment that is gone",
       [&] { store.protectedCards().protectCard(fileCard("gone"), {}, key); },
       "첨부파일을 찾지 못했어요. 원본 데이터를 유지했어요."},
      {"a legacy protected card",
       [&] { store.protectedCards().protectCard(memo("legacy", "v"), {}, key); },
       "기존 보호 데이터의 보안 전환이 필요해요."},
      {"a source for a memo",
       [&] { store.protectedCards().protectCard(memo("m", "v"), {}, key, ByteSpan(bytes)); },
       "원본 파일 위치는 첨부파일 카드에만 저장할 수 있어요."},
      {"a new file card without bytes",
       [&] { store.protectedCards().protectCard(fileCard("n"), {}, key); },
       "카드와 첨부파일의 형식이 맞지 않아요."},
      {"a memo with bytes",
       [&] { store.protectedCards().protectCard(memo("m", "v"), ByteSpan(bytes), key); },
       "카드와 첨부파일의 형식이 맞지 않아요."},
      {"a memo turned file without bytes",
       [&] { store.protectedCards().protectCard(fileCard("p"), {}, key); },
       "카드와 첨부파일의 형식이 맞지 않아요."},
      {"an invalid card", [&] { store.protectedCards().protectCard(memo("", "v"), {}, key); },
       "카드 형식 또는 크기가 올바르지 않아요."},
      {"unprotecting as another card",
       [&] {
         // The id in the updated card must be that of the card being opened. Otherwise the
         // contents of "q" would be written over the record of "p".
         const Json other = memo("q", "v");
         store.protectedCards().unprotectCard("p", key, &other);
       },
       "수정할 카드의 식별자가 일치하지 않아요."},
      {"unprotecting a memo with bytes",
       [&] { store.protectedCards().unprotectCard("p", key, nullptr, owned(bytes)); },
       "카드와 첨부파일의 형식이 맞지 않아요."},
      {"unprotecting an ordinary card", [&] { store.protectedCards().unprotectCard("m", key); },
       "보호된 카드를 찾지 못했어요."},
  };
  for (const auto& c : cases) {
    // The message is compared as well, so a case that fails for some other reason than the
    // intended one does not pass.
    expectUserFailure(c.action, c.message);
    EXPECT_EQ(store.state(), state) << c.name;
    EXPECT_EQ(harness.files(), files) << c.name;
  }

  // A key other than the one that sealed the card fails before anything is written.
  const SecretBytes otherKey = randomKey();
  // Editing "p" opens its old envelope first, so a wrong key shows at once. Sealing without that
  // step would leave cards under two different keys.
  expectAuthenticationFailure(
      [&] { store.protectedCards().protectCard(memo("p", "고침"), {}, otherKey); });
  expectAuthenticationFailure([&] { store.protectedCards().unprotectCard("p", otherKey); });
  EXPECT_EQ(store.state(), state);
  EXPECT_EQ(harness.files(), files);
}

// A fault anywhere before the save of the document leaves the card as it was:
// no new envelope, the old one untouched, state.vault and the store unchanged.
TEST(ProtectedMutations, AFaultBeforeTheSaveLeavesTheCardAsItWas) {
  // One row for each point where an edit can break off. The rows follow the steps of an edit:
  // write, sync and rename the envelope, sync its folder, read it back, save the document.
  struct Case {
    const char* name;
    const char* call;
    // Counted from the moment the fault is set, so the first sealing below does not matter. For
    // rename, 1 is the new envelope and 2 is the document.
    int nth;
  } cases[] = {
      {"writing the envelope", "write", 1},
      {"syncing the envelope", "fsync", 1},
      {"renaming the envelope", "rename", 1},
      {"syncing the folder after the envelope", "fsync", 2},
      {"reading the envelope back", "fstat", 2}, // the first reads the old envelope
      {"reading the envelope back", "read", 3},
      {"saving the document", "rename", 2},
      {"saving the document", "write", 2},
  };
  for (const test::Writes writes : test::kBothWays) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " (" + c.call + ")");
      SCOPED_TRACE(named(writes));
      StoreHarness harness(writes);
      const SecretBytes key = randomKey();
      CardStore& store = harness.open(documentWith({memo("m", "v")}));
      // The card starts with an attachment and a bookmark, so the edit has to read the old
      // envelope before it writes the new one. That adds reads of the old file to the counts.
      protect(harness, fileCard("p"), key, ByteSpan(bytesOf("첨부")), ByteSpan(bytesOf("원본")));
      const auto files = harness.files();
      const Json state = store.state();

      harness.fileSystem().failAt(c.call, EIO, c.nth);
      // Only the title changes. The call has to end with an error in both modes; on the queue it
      // arrives through done and is thrown again by protect.
      EXPECT_THROW(protect(harness, fileCard("p", {{"title", "새 제목"}}), key), Failure);
      // Cleared before the comparisons and the second attempt, so a fault that was not used up
      // cannot strike there.
      harness.fileSystem().clear();
      EXPECT_EQ(harness.files(), files);
      EXPECT_EQ(store.state(), state);
      // Together with the line above: memory, disk and the snapshot all agree. A new reference in
      // memory alone would point to an envelope that has been removed.
      EXPECT_EQ(harness.saved(), state);

      protect(harness, fileCard("p", {{"title", "새 제목"}}), key);
      EXPECT_EQ(store.protectedCards().readProtected("p", key).card["title"], "새 제목");
      // The failed attempt and the successful one both sealed the card, but only the envelope that
      // the document names may be left.
      EXPECT_EQ(envelopeFiles(harness.vault()).size(), 1u);
    }
  }
}

TEST(ProtectedMutations, AnOldEnvelopeThatCannotBeRemovedIsRetried) {
  for (const test::Writes writes : test::kBothWays) {
    SCOPED_TRACE(named(writes));
    StoreHarness harness(writes);
    const SecretBytes key = randomKey();
    CardStore& store = harness.open(documentWith(Json::array()));
    protect(harness, memo("p", "처음"), key);
    const std::string old = envelopeName(store, "p");

    harness.fileSystem().failAt("unlink", EACCES);
    // Returns without an error. The document already names the new envelope when the old one fails
    // to go, so reporting a failure would wrongly tell the user that the edit was lost.
    protect(harness, memo("p", "고침"), key);
    EXPECT_TRUE(harness.exists(old));
    // The list holds bare references. The file name is the reference plus ".protected", so
    // everything before the first dot is the entry expected here.
    EXPECT_EQ(harness.saved()["retiredProtectedBackupRefs"],
              Json::array({old.substr(0, old.find('.'))}));
    EXPECT_EQ(store.cleanupWarning(), kBackupWarning);
    EXPECT_TRUE(store.retiredFiles().hasPendingCleanup());

    // The next pass, here the one after a key read, removes it.
    harness.complete([&](StoreDone done) { store.protectedCards().migrateProtected(key, done); });
    // The fault was not cleared, so it struck one removal only and the next pass succeeds. After
    // that, the file, its entry in the list and the warning all go together.
    EXPECT_FALSE(harness.exists(old));
    EXPECT_FALSE(harness.saved().contains("retiredProtectedBackupRefs"));
    EXPECT_FALSE(store.cleanupWarning());
    EXPECT_EQ(store.protectedCards().readProtected("p", key).card["value"], "고침");
  }
}

TEST(ProtectedMutations, ASaveThatCannotSyncTheFolderKeepsBothEnvelopes) {
  for (const test::Writes writes : test::kBothWays) {
    SCOPED_TRACE(named(writes));
    StoreHarness harness(writes);
    const SecretBytes key = randomKey();
    CardStore& store = harness.open(documentWith(Json::array()));
    protect(harness, memo("p", "처음"), key);
    const std::string old = envelopeName(store, "p");
    // fsyncs: the envelope, its folder, state.vault, then the folder again.
    harness.fileSystem().failAt("fsync", EIO, 4);
    // A type of its own, because the new document is already in place when the last sync fails.
    // Treating this like a failed save would take back an envelope that the document on disk now
    // names.
    EXPECT_THROW(protect(harness, memo("p", "고침"), key), UnsyncedWrite);
    harness.fileSystem().clear();
    // The store follows the file and takes on the new document, unlike a fault before the rename,
    // which leaves the old state in memory.
    EXPECT_EQ(store.state(), harness.saved());
    EXPECT_TRUE(harness.exists(envelopeName(store, "p")));
    // The old envelope may be what the folder holds after a crash: it waits, listed.
    EXPECT_TRUE(harness.exists(old));
    EXPECT_TRUE(store.retiredFiles().hasPendingCleanup());
    // The edit counts even though the call threw: the card opens with its new value, from the new
    // envelope.
    EXPECT_EQ(store.protectedCards().readProtected("p", key).card["value"], "고침");
    harness.complete([&](StoreDone done) { store.protectedCards().migrateProtected(key, done); });
    // The later pass saves the document again with a working sync, and only then can the old
    // envelope go.
    EXPECT_FALSE(harness.exists(old));
  }
}

TEST(ProtectedMutations, Unprotecting) {
  StoreHarness harness;
  const SecretBytes key = randomKey();
  CardStore& store = harness.open(documentWith({memo("first", "")}));
  store.protectedCards().protectCard(fileCard("f"), ByteSpan(bytesOf("첨부")), key,
                                     ByteSpan(bytesOf("원본")));
  store.protectedCards().protectCard(memo("m", "비밀"), {}, key);
  // Set after sealing, without the key, because the pin is kept in the document and not in the
  // envelope. Opening the card for good must carry it over.
  store.setPinned("f", true);

  // A file card keeps its bytes in a new attachment file, and its source.
  const std::string envelope = envelopeName(store, "f");
  store.protectedCards().unprotectCard("f", key);
  // The cards stand as first, f, m, so "f" is at 1 and "m" at 2. Unprotecting changes a record
  // where it stands.
  const Json record = savedItems(harness)[1];
  EXPECT_EQ(record["protected"], false);
  EXPECT_EQ(record["pinned"], true);
  EXPECT_EQ(record["sourceBookmark"], base64Encode(bytesOf("원본")));
  EXPECT_FALSE(record.contains("protectedRef"));
  // Read without a key: the bytes are an ordinary attachment again, in a new file.
  EXPECT_EQ(store.readAttachment("f").data, bytesOf("첨부"));
  EXPECT_FALSE(harness.exists(envelope));
  // No reference is left, so callers that ask for a revision see "f" as an ordinary card.
  EXPECT_FALSE(store.protectedCards().protectedRevision("f"));

  // With an updated card its content replaces the sealed one.
  const Json updated = memo("m", "공개 메모");
  // The updated card goes by pointer because it is optional. Without it the sealed content is
  // written back, as for "f" above; with it "비밀" gives way to the new text.
  store.protectedCards().unprotectCard("m", key, &updated);
  // The whole record is compared. It ends with "pinned" and "protected" written out as false, and
  // no trace of the reference or the title version.
  EXPECT_EQ(savedItems(harness)[2],
            memo("m", "공개 메모", {{"pinned", false}, {"protected", false}}));
  EXPECT_TRUE(envelopeFiles(harness.vault()).empty());
  EXPECT_FALSE(harness.saved().contains("retiredProtectedBackupRefs"));

  // A failed save removes the new attachment file and keeps the envelope.
  store.protectedCards().protectCard(fileCard("g"), ByteSpan(bytesOf("둘째")), key);
  const auto files = harness.files();
  harness.fileSystem().failAt("rename", EIO, 2); // the attachment, then state.vault
  EXPECT_THROW(store.protectedCards().unprotectCard("g", key), Failure);
  harness.fileSystem().clear();
  // Covers both halves: the attachment file that was already written is gone again, and the
  // envelope, still the only copy of the bytes, has stayed.
  EXPECT_EQ(harness.files(), files);
  EXPECT_EQ(plain(store.protectedCards().readProtected("g", key).attachment), bytesOf("둘째"));
}

TEST(ProtectedMutations, DeletingWithTheKey) {
  StoreHarness harness;
  const SecretBytes key = randomKey();
  const std::string attached = harness.addAttachment("보통");
  // One card of each kind that matters for a deletion: "a" owns no file, "o" owns a plain
  // attachment, and "f" and "m", added next, own envelopes.
  CardStore& store =
      harness.open(documentWith({memo("a", ""), fileCard("o", {{"fileID", attached}})}));
  store.protectedCards().protectCard(fileCard("f"), ByteSpan(bytesOf("첨부")), key);
  store.protectedCards().protectCard(memo("m", "비밀"), {}, key);
  const auto files = harness.files();

  // Refusals come in order, and nothing is written before all checks passed.
  expectUserFailure(
      [&] {
        // One unknown id refuses the whole list, although the key is given and the other two cards
        // could go. "a" comes first and must still be there afterwards.
        store.deleteCards({"a", "missing", "m"}, &key);
      },
      "삭제할 카드를 찾지 못했어요.");
  expectUserFailure(
      [&] {
        // "a" alone would need no key. The protected "m" in the same list is enough to ask for
        // one, and nothing is deleted in part.
        store.deleteCards({"a", "m"});
      },
      "보호된 카드를 삭제하려면 이 컴퓨터 인증이 필요해요.");
  EXPECT_EQ(harness.files(), files);

  // Three kinds of leftovers in one save: two envelopes and an attachment file. Each goes to its
  // own retired list, and both lists must be empty and gone at the end.
  store.deleteCards({"f", "o", "m"}, &key);
  EXPECT_EQ(ids(savedItems(harness)), std::vector<std::string>{"a"});
  EXPECT_TRUE(envelopeFiles(harness.vault()).empty());
  EXPECT_FALSE(harness.exists(attached + ".file"));
  EXPECT_FALSE(harness.saved().contains("retiredProtectedBackupRefs"));
  EXPECT_FALSE(harness.saved().contains("retiredAttachmentIDs"));
  store.deleteCards({"a"}, &key); // the key is not needed for ordinary cards
  EXPECT_TRUE(savedItems(harness).empty());
}

// Imported or damaged data may repeat an id. A deletion removes every record under
// it, so a protected one among them needs the key wherever it is listed, and its
// envelope is retired with it instead of being left behind unlisted.
TEST(ProtectedMutations, DeletingAnIdThatAProtectedCardRepeats) {
  // Both orders matter. A check that looked only at the first record with the id would miss the
  // protected one when the ordinary one stands before it.
  for (const bool protectedFirst : {false, true}) {
    SCOPED_TRACE(protectedFirst ? "protected first" : "ordinary first");
    StoreHarness harness;
    const SecretBytes key = randomKey();
    harness.open(documentWith(Json::array()));
    harness.store().protectedCards().protectCard(memo("x", "비밀"), {}, key);
    Json document = harness.saved();
    Json& items = document["privateContent"]["items"];
    // Adding the ordinary memo at the end leaves the protected record first; adding it at the
    // beginning makes the protected one second.
    items.insert(protectedFirst ? items.end() : items.begin(), memo("x", "보통"));
    CardStore& store = harness.open(document);
    const auto files = harness.files();

    // The refusal must be the same in both orders. Deleting both records without the key would
    // drop the only reference to the envelope and leave its file behind.
    expectUserFailure([&] { store.deleteCards({"x"}); },
                      "보호된 카드를 삭제하려면 이 컴퓨터 인증이 필요해요.");
    EXPECT_EQ(harness.files(), files);

    store.deleteCards({"x"}, &key);
    // One id was passed and two records are gone. If only the first went, an id that still exists
    // would look deleted to the user.
    EXPECT_TRUE(savedItems(harness).empty());
    EXPECT_TRUE(envelopeFiles(harness.vault()).empty());
    EXPECT_FALSE(harness.saved().contains("retiredProtectedBackupRefs"));
  }
}

// An envelope that is gone, damaged or another card's never opens, not even as the
// card it came from; the key alone, which the user's authentication released, lets
// the card go, and its file goes with it while the other cards stay readable.
TEST(ProtectedMutations, ACardWhoseEnvelopeDoesNotOpenIsStillDeleted) {
  const std::string damagedText = "저장된 데이터가 손상되었거나 다른 키로 잠겨 있어 열 수 없어요.";
  struct Case {
    const char* name;
    // Gets the file of the card that stays and the file of the card to break, in that order. Only
    // the swapped case uses the first, as the source of a foreign envelope.
    std::function<void(const std::filesystem::path& kept, const std::filesystem::path& broken)>
        breakEnvelope;
    std::string readText;
  } cases[] = {
      {"missing", [](const auto&, const auto& broken) { std::filesystem::remove(broken); },
       "보호 데이터 파일을 찾지 못했어요."},
      {"damaged",
       [](const auto&, const auto& broken) {
         // Opened for reading and writing together, which keeps the rest of the file; opening it
         // for output alone would empty it.
         std::fstream file(broken, std::ios::in | std::ios::out | std::ios::binary);
         file.seekg(20);
         const int byte = file.get();
         // Reading one byte moved the position on, so it is set back to 20 and the changed byte
         // replaces the one just read.
         file.seekp(20);
         // Flipping a single bit keeps the length the same, so only a check of the contents can
         // notice the damage.
         file.put(static_cast<char>(byte ^ 1));
       },
       damagedText},
      {"swapped",
       [](const auto& kept, const auto& broken) {
         // The copied envelope is whole and sealed with the same key. It must still be refused,
         // because it was sealed for "k" and is asked for as "b".
         std::filesystem::copy_file(kept, broken,
                                    std::filesystem::copy_options::overwrite_existing);
       },
       damagedText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreHarness harness;
    const SecretBytes key = randomKey();
    CardStore& store = harness.open(documentWith({memo("a", "보통")}));
    store.protectedCards().protectCard(memo("k", "남는 비밀"), {}, key);
    store.protectedCards().protectCard(memo("b", "깨진 비밀"), {}, key);
    const std::string keptName = envelopeName(store, "k");
    const std::string brokenName = envelopeName(store, "b");
    const std::filesystem::path folder = harness.vault().directory();
    c.breakEnvelope(folder / keptName, folder / brokenName);

    // Both ways of reading are wrapped in std::function, since two lambdas have different types
    // and could not share one list. Each must fail with the same text.
    for (const auto& read :
         {std::function<void()>([&] { store.protectedCards().readProtected("b", key); }),
          std::function<void()>([&] { store.protectedCards().readProtectedMetadata("b", key); })})
      try {
        read();
        // Reached only if the read returned. Without it, an envelope that opened against
        // expectation would pass unnoticed.
        ADD_FAILURE() << "read";
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.description(), c.readText);
      }
    // That nothing in the card can be read does not make it free to delete: its record is still
    // marked protected, so the key is asked for.
    expectUserFailure([&] { store.deleteCards({"b"}); },
                      "보호된 카드를 삭제하려면 이 컴퓨터 인증이 필요해요.");

    // Deleting does not need to open the envelope of "b", or a broken card could never be removed.
    store.deleteCards({"b"}, &key);
    EXPECT_EQ(ids(savedItems(harness)), (std::vector<std::string>{"a", "k"}));
    // In the missing case there is no file left to remove. That counts as done, so nothing stays
    // on the retired list.
    EXPECT_EQ(envelopeFiles(harness.vault()), std::set<std::string>{keptName});
    EXPECT_FALSE(harness.saved().contains("retiredProtectedBackupRefs"));
    EXPECT_EQ(store.protectedCards().readProtected("k", key).card["value"], "남는 비밀");
  }
}

TEST(ProtectedMutations, TheSourceBookmarkOfAProtectedCard) {
  StoreHarness harness;
  const SecretBytes key = randomKey();
  CardStore& store = harness.open(documentWith(Json::array()));
  store.protectedCards().protectCard(fileCard("f"), ByteSpan(bytesOf("첨부")), key);
  store.protectedCards().protectCard(memo("m", "비밀"), {}, key);
  // A file card without a bookmark gives an empty result, while asking a memo for one is an error.
  // Callers can tell "none stored" from "wrong kind of card".
  EXPECT_FALSE(store.sourceBookmark("f", &key));
  expectUserFailure([&] { store.sourceBookmark("m", &key); }, "첨부파일 카드를 찾지 못했어요.");

  const std::string before = envelopeName(store, "f");
  const auto files = harness.files();
  harness.fileSystem().failAt("rename", EIO, 2); // the envelope, then state.vault
  // The bookmark lies inside the envelope, so changing it means sealing the card again, and a
  // failed save must take the new envelope back as with any other edit.
  EXPECT_THROW(store.setSourceBookmark("f", bytesOf("원본"), &key), Failure);
  harness.fileSystem().clear();
  EXPECT_EQ(harness.files(), files);

  store.setSourceBookmark("f", bytesOf("원본"), &key);
  // A new name proves that a new envelope was written and the old one was not changed in place; a
  // crash halfway would otherwise damage the only copy.
  EXPECT_NE(envelopeName(store, "f"), before);
  EXPECT_FALSE(harness.exists(before));
  EXPECT_EQ(plain(store.sourceBookmark("f", &key)), bytesOf("원본"));
  // The attachment was not passed to setSourceBookmark, so it had to be carried over from the old
  // envelope.
  EXPECT_EQ(plain(store.protectedCards().readProtected("f", key).attachment), bytesOf("첨부"));
  expectUserFailure([&] { store.sourceBookmark("f"); },
                    "보호된 파일의 원본 위치를 보려면 이 컴퓨터 인증이 필요해요.");
}

// After every kind of protected change, a protected value is nowhere but in its
// envelope: not in the sanitized state, not in state.vault's plaintext, not in any
// other file of the folder, opened with the storage key or not.
TEST(ProtectedMutations, AProtectedValueLeavesNoTraceOutsideItsEnvelope) {
  // Each secret is a distinct text, so a hit tells which route leaked: 0 is the memo, 1 the
  // attachment, 2 the bookmark, 3 the legacy memo and 4 the legacy attachment.
  const std::vector<std::string> secrets = {"MEMO-SECRET-7f3a", "ATTACH-SECRET-91c2",
                                            "MARK-SECRET-55d1", "LEGACY-SECRET-0b7e",
                                            "LEGACY-FILE-SECRET-e4"};
  StoreHarness harness;
  const SecretBytes key = randomKey();
  const std::string legacyFile = harness.addAttachment(secrets[4]);
  const std::string group = "6F1D2C3B-0000-4000-8000-000000000001";
  // The two legacy cards start with their secrets outside any envelope, one in the document and
  // one in an attachment file. The conversion has to clear both places.
  Json document = documentWith({{{"id", "legacy"},
                                 {"type", "text"},
                                 {"title", "옛"},
                                 {"value", secrets[3]},
                                 {"protected", true}},
                                {{"id", "legacyFile"},
                                 {"type", "file"},
                                 {"title", "옛 파일"},
                                 {"value", "a.txt"},
                                 {"protected", true},
                                 {"fileID", legacyFile}},
                                memo("plain", "공개")});
  document["privateContent"]["cardGroups"] = {{{"id", group}, {"name", "일"}}};
  CardStore& store = harness.open(document);

  store.protectedCards().migrateProtected(key);
  store.protectedCards().protectCard(memo("m", secrets[0]), {}, key);
  store.protectedCards().protectCard(fileCard("f"), ByteSpan(bytesOf(secrets[1])), key,
                                     ByteSpan(bytesOf(secrets[2])));
  // Pinning and moving work without the key and save the document while protected cards are in it,
  // so they are routes by which a value could slip back in.
  store.setPinned("m", true);
  store.manageGroups({{"action", "move"}, {"ids", {"m", "f"}}, {"groupID", group}});
  // Sealing "m" and "f" again after the moves leaves old envelopes to retire, so the scan also
  // covers the folder after replacements.
  store.protectedCards().protectCard(memo("m", secrets[0], {{"title", "새 제목"}}), {}, key);
  store.protectedCards().protectCard(fileCard("f", {{"title", "새 파일"}}), {}, key);
  store.setSourceBookmark("f", bytesOf(secrets[2]), &key);
  store.protectedCards().protectCard(memo("gone", secrets[0]), {}, key);
  // Removes one protected and one ordinary card together, so "gone" should leave neither a record
  // nor an envelope.
  store.deleteCards({"gone", "plain"}, &key);
  EXPECT_FALSE(store.protectedCards().backfillProtectedTitle("m", key));
  EXPECT_EQ(store.protectedCards().readProtected("legacy", key).card["value"], secrets[3]);

  std::vector<std::string> needles;
  for (const std::string& secret : secrets) {
    needles.push_back(secret);
    // Inside an envelope, attachments and bookmarks are written in base64. A search for the plain
    // text alone would miss a copy that had leaked in that form.
    needles.push_back(base64Encode(asBytes(secret)));
  }
  // The protection key is searched for too: stored anywhere in the folder, it would open all the
  // envelopes.
  needles.emplace_back(key.view());
  auto expectClean = [&](std::string_view haystack, const std::string& where) {
    for (const std::string& needle : needles)
      EXPECT_EQ(haystack.find(needle), std::string_view::npos) << where << " holds " << needle;
  };
  expectClean(store.sanitizedState().dump(), "the sanitized state");
  expectClean(store.state().dump(), "the store's document");
  int envelopes = 0;
  // Each file is searched twice where possible: first as it lies on disk, then, if the storage key
  // opens it, in plain form. The first pass alone would say nothing about an encrypted document.
  for (const auto& [name, raw] : harness.files()) {
    expectClean(raw, name);
    try {
      const SecretBytes opened = openCombined(harness.vault().storageKey(), asBytes(raw));
      // An envelope has to need the protection key. If the storage key opened one, the store could
      // read protected cards without the user's authentication.
      EXPECT_FALSE(name.ends_with(".protected")) << name << " opens with the storage key";
      expectClean(opened.view(), name + " opened");
    } catch (const Failure&) {
      // A file that does not open must be an envelope. Any other one would have escaped the search
      // of its contents, so it fails here and is not passed over.
      EXPECT_TRUE(name.ends_with(".protected")) << name << " does not open";
      ++envelopes;
    }
  }
  // legacy, legacyFile, m and f. The envelope of "gone" and the replaced ones of "m" and "f" must
  // not be counted.
  EXPECT_EQ(envelopes, 4);
  // The scan would have seen them: they are in the envelopes.
  EXPECT_NE(
      test::openEnvelope(harness.vault(), key, *store.protectedCards().protectedRevision("f"), "f")
          .find(base64Encode(bytesOf(secrets[1]))),
      std::string::npos);
}

} // namespace
} // namespace zindle::protected_mutations_test
