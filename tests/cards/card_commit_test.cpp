// commitCardRecord for each kind of save: where the record lands, what becomes of
// its attachment and bookmark, and that a refused commit leaves the folder alone.
#include "cards/card_commit.h"

#include "base/base64.h"
#include "support/card_documents.h"
#include "support/store_harness.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zindle::card_commit_test {
namespace {

using test::StoreHarness;

// One key seals in `seed`, is handed to the commit and opens the card afterwards, so the checks
// read back what the code under test wrote. It is a function-local static because CardProtection
// is given its address, and that pointer has to stay valid through the commit.
const SecretBytes& protectionKey() {
  static const SecretBytes key(std::vector<std::uint8_t>(32, 0x42));
  return key;
}

// An ordinary memo has no "protected" member at all, rather than one set to false. The title
// follows from the id, so memo("p", …) is titled "메모 p".
Json memo(const std::string& id, const std::string& value, bool isProtected = false) {
  Json card = {{"id", id}, {"type", "text"}, {"title", "메모 " + id}, {"value", value}};
  if (isProtected)
    card["protected"] = true;
  return card;
}

// `extra` goes through to the shared helper, and the mark is set after it, so a protected card is
// marked whatever `extra` holds.
Json fileCard(const std::string& id, bool isProtected = false, Json extra = Json::object()) {
  Json card = test::fileCard(id, "", std::move(extra));
  if (isProtected)
    card["protected"] = true;
  return card;
}

// What the folder holds before the commit.
enum class Stored { nothing, ordinaryFile, protectedMemo, protectedFile };

// Ordinary cards are seeded under "f" and protected ones under "p", and a case's record has to use
// the same id to meet the seeded card. The old bytes and the old bookmark differ from each other
// and from what the cases bring, so a check can tell which of them survived.
void seed(CardStore& store, Stored stored) {
  const Bytes bytes = test::bytesOf("옛 파일"), mark = test::bytesOf("옛 위치");
  switch (stored) {
  case Stored::nothing:
    return;
  case Stored::ordinaryFile:
    return store.upsertUnprotected(fileCard("f"), SecretBytes(bytes), mark);
  case Stored::protectedMemo:
    return store.protectedCards().protectCard(memo("p", "옛 비밀"), std::nullopt, protectionKey());
  case Stored::protectedFile:
    return store.protectedCards().protectCard(fileCard("p", true), bytes, protectionKey(), mark);
  }
}

// The record as an editor of the stored card `id` sends it back: the stored public
// card (which names its attachment) with `changes`.
Json storedWith(const CardStore& store, const std::string& id, const Json& changes) {
  // value() throws when the card is absent, so this suits cases whose seed stored `id`. update()
  // then replaces whole top-level members and keeps the rest of the stored card.
  Json card = store.card(id).value();
  card.update(changes);
  return card;
}

// Absent bytes stay nullopt and do not become "", so one comparison with the expected optional
// covers both presence and content.
std::optional<std::string> text(const std::optional<SecretBytes>& bytes) {
  return bytes ? std::optional<std::string>(bytes->view()) : std::nullopt;
}

// Every row gets a store of its own: it is seeded, the record is built, the attachment is made
// from the row's source, and after one commit the card is read back the way its final storage
// demands, with the key if sealed and plainly if not.
TEST(CardCommit, EachSaveLandsWithItsAttachmentAndBookmark) {
  enum class From { staged, editor };
  struct Case {
    const char* name;
    Stored stored;
    // A function rather than a ready value, because an editor's record starts from the stored
    // card, which exists once the row's store has been seeded.
    std::function<Json(const CardStore&)> record;
    std::optional<std::string> bytes; // the new attachment
    From from;                        // staged bytes bring `stagedMark`; an editor's the record's
    std::optional<std::string> stagedMark;
    // Whether the commit is handed the protection key. A card that leaves protection needs it too,
    // as its old content is still sealed.
    bool key;
    // The id of the card being taken out of protection, or nullopt when the save does not change
    // that.
    std::optional<std::string> leaving;
    // Afterwards: whether the card is sealed, its value, attachment and bookmark.
    bool sealedAfter;
    // For a file card this is the file's name, for instance "a.pdf", while the file's content is
    // compared through `attachment`.
    std::string value;
    std::optional<std::string> attachment, bookmark;
  };
  // Differs from the seeded "옛 파일", so a commit that kept the old attachment would fail the
  // comparison.
  const std::string fresh = "새 파일";
  const std::vector<Case> cases = {
      {"an ordinary memo", Stored::nothing, [](auto&) { return memo("m", "새 메모"); },
       std::nullopt, From::staged, std::nullopt, false, std::nullopt, false, "새 메모",
       std::nullopt, std::nullopt},
      {"a staged file with its bookmark", Stored::nothing, [](auto&) { return fileCard("f"); },
       fresh, From::staged, "원본 위치", false, std::nullopt, false, "a.pdf", fresh, "원본 위치"},
      {"an imported staged file, no bookmark", Stored::nothing, [](auto&) { return fileCard("f"); },
       fresh, From::staged, std::nullopt, false, std::nullopt, false, "a.pdf", fresh, std::nullopt},
      {"a new protected memo", Stored::nothing, [](auto&) { return memo("p", "비밀", true); },
       std::nullopt, From::staged, std::nullopt, true, std::nullopt, true, "비밀", std::nullopt,
       std::nullopt},
      {"a protected file from a staged file", Stored::nothing,
       [](auto&) { return fileCard("p", true); }, fresh, From::staged, "원본 위치", true,
       std::nullopt, true, "a.pdf", fresh, "원본 위치"},
      {"an editor's bytes take the record's bookmark", Stored::ordinaryFile,
       [](auto& s) {
         // The record carries the bookmark as Base64 text, while the expected column holds the
         // decoded bytes "새 위치".
         return storedWith(s, "f", {{"sourceBookmark", base64Encode(test::bytesOf("새 위치"))}});
       },
       fresh, From::editor, std::nullopt, false, std::nullopt, false, "a.pdf", fresh, "새 위치"},
      {"an editor's bookmark that is not Base64 is dropped", Stored::ordinaryFile,
       [](auto& s) {
         // "*" lies outside the Base64 alphabet. The save still goes through with the new bytes,
         // and the card ends without a bookmark instead of keeping "옛 위치", which belonged to the
         // replaced file.
         return storedWith(s, "f", {{"sourceBookmark", "*"}});
       },
       fresh, From::editor, std::nullopt, false, std::nullopt, false, "a.pdf", fresh, std::nullopt},
      {"without new bytes the stored file and bookmark stay", Stored::ordinaryFile,
       [](auto& s) {
         // The record brings a bookmark but no bytes, so "위조" must not replace the stored "옛 위치".
         // The name does change from "a.pdf" to "b.pdf", which shows that the rest of the record
         // was saved.
         return storedWith(
             s, "f", {{"value", "b.pdf"}, {"sourceBookmark", base64Encode(test::bytesOf("위조"))}});
       },
       std::nullopt, From::editor, std::nullopt, false, std::nullopt, false, "b.pdf", "옛 파일",
       "옛 위치"},
      {"a protected memo edited", Stored::protectedMemo,
       [](auto&) { return memo("p", "바뀐 비밀", true); }, std::nullopt, From::editor, std::nullopt,
       true, std::nullopt, true, "바뀐 비밀", std::nullopt, std::nullopt},
      {"a protected memo leaving protection", Stored::protectedMemo,
       [](auto&) { return memo("p", "풀린 비밀"); }, std::nullopt, From::editor, std::nullopt, true,
       "p", false, "풀린 비밀", std::nullopt, std::nullopt},
      {"a protected file leaving with new bytes", Stored::protectedFile,
       [](auto&) {
         // The new bytes and the record's bookmark replace the sealed pair, and both have to be
         // readable without the key afterwards.
         return fileCard("p", false, {{"sourceBookmark", base64Encode(test::bytesOf("새 위치"))}});
       },
       fresh, From::editor, std::nullopt, true, "p", false, "a.pdf", fresh, "새 위치"},
      {"a protected file leaving keeps its sealed bytes", Stored::protectedFile,
       [](auto&) { return fileCard("p"); }, std::nullopt, From::editor, std::nullopt, true, "p",
       false, "a.pdf", "옛 파일", "옛 위치"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreHarness harness;
    CardStore& store = harness.store();
    // This has to come before c.record(store), since some records are read from the seeded store.
    seed(store, c.stored);
    const Json record = c.record(store);
    const std::string id = stringMember(record, "id").value();
    // nullopt when no protected card was stored. The later inequality then holds for a new card as
    // well as for an edited one, whose revision must have moved on.
    const std::optional<std::string> revisionBefore = store.protectedCards().protectedRevision(id);

    std::optional<SecretBytes> bytes;
    if (c.bytes)
      bytes.emplace(SecretBytes::fromString(*c.bytes));
    std::optional<Bytes> stagedMark;
    if (c.stagedMark)
      stagedMark = test::bytesOf(*c.stagedMark);
    // An editor's save goes through edited() even without new bytes, because the record itself may
    // carry a bookmark that has to be weighed. A staged save without bytes, such as a plain memo,
    // becomes an empty attachment. edited() is given `bytes` by move, so the checks below compare
    // with the row's own strings and not with `bytes`.
    CardAttachment attachment = c.from == From::editor
                                    ? CardAttachment::edited(std::move(bytes), record)
                                : bytes ? CardAttachment::staged(*bytes, stagedMark)
                                        : CardAttachment{};
    // The ASSERT form leaves the whole test on a failure, so later rows do not run, and the checks
    // below do not look for a card that was never saved.
    ASSERT_NO_THROW(
        commitCardRecord(store, record, std::move(attachment),
                         CardProtection{c.key ? &protectionKey() : nullptr, c.leaving}));

    // The bookmark of a sealed card is asked for with the key, that of an ordinary card with a
    // null key.
    const SecretBytes* key = c.sealedAfter ? &protectionKey() : nullptr;
    EXPECT_EQ(store.protectedCards().protectedRevision(id).has_value(), c.sealedAfter);
    if (c.sealedAfter) {
      // An edit that left the old sealed content in place would keep the same revision and fail
      // here.
      EXPECT_NE(store.protectedCards().protectedRevision(id), revisionBefore) << "a new envelope";
      const ProtectedCard opened = store.protectedCards().readProtected(id, protectionKey());
      EXPECT_EQ(opened.card["value"], c.value);
      EXPECT_EQ(text(opened.attachment), c.attachment);
    } else {
      EXPECT_EQ(store.card(id).value()["value"], c.value);
      // For ordinary cards the bytes are compared when the row expects some. The sealed branch
      // above also checks that no attachment is there.
      if (c.attachment) {
        const CardStore::AttachmentRead read = store.readAttachment(id);
        EXPECT_EQ(std::string(read.data.begin(), read.data.end()), *c.attachment);
      }
    }
    // Memos are skipped, because a bookmark can belong to file cards alone, as the refusal of one
    // staged with a memo in the next test shows.
    if (stringMember(record, "type") == "file") {
      EXPECT_EQ(text(store.sourceBookmark(id, key)), c.bookmark);
    }
  }
}

// Each row takes a picture of the saved state and the files after seeding, expects the commit to
// throw, and compares both again. The last part does the same with a wrong key, where the refusal
// can come no earlier than the attempt to open the stored card.
TEST(CardCommit, ARefusedCommitLeavesTheFolderAlone) {
  struct Case {
    const char* name;
    Stored stored;
    Json record;
    bool key;
    std::optional<std::string> leaving;
    std::optional<std::string> stagedMark; // with staged bytes "첨부"
    // The two kinds of refusal use different exception types: a caller's mistake is
    // std::invalid_argument, while a refusal with a text is checked together with its exact
    // wording.
    const char* error;                     // the user's text; nullptr: a caller's mistake
  };
  // Just as long as the right key and different in content, so its length cannot be what gets it
  // refused.
  const SecretBytes wrongKey(std::vector<std::uint8_t>(32, 0x43));
  const std::vector<Case> cases = {
      {"protected without the key", Stored::nothing, memo("p", "비밀", true), false, std::nullopt,
       std::nullopt, nullptr},
      {"leaving without the key", Stored::protectedMemo, memo("p", "풀림"), false, "p",
       std::nullopt, nullptr},
      {"leaving yet marked protected", Stored::protectedMemo, memo("p", "풀림", true), true, "p",
       std::nullopt, nullptr},
      {"an ordinary record the store refuses",
       Stored::nothing,
       {{"id", "m"}, {"type", "text"}, {"title", "  "}, {"value", ""}},
       false,
       std::nullopt,
       std::nullopt,
       "카드 형식 또는 크기가 올바르지 않아요."},
      {"a protected record the store refuses",
       Stored::nothing,
       {{"id", "p"}, {"type", "text"}, {"title", "  "}, {"value", ""}, {"protected", true}},
       true,
       std::nullopt,
       std::nullopt,
       "카드 형식 또는 크기가 올바르지 않아요."},
      {"a bookmark staged with a memo", Stored::nothing, memo("m", "메모"), false, std::nullopt,
       "원본 위치", "원본 파일 위치는 첨부파일 카드에만 저장할 수 있어요."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreHarness harness;
    CardStore& store = harness.store();
    seed(store, c.stored);
    // Taken after seeding, so that the seed's own writes do not count as a change made by the
    // commit.
    const Json saved = harness.saved();
    const auto files = harness.files();
    // Declared outside the lambda, so the bytes outlive the attachment built from them during the
    // call.
    const SecretBytes bytes = SecretBytes::fromString("첨부");
    // Wrapped in a lambda so that building the attachment and committing both happen inside the
    // check that waits for the exception.
    const auto commit = [&] {
      commitCardRecord(store, c.record,
                       c.stagedMark ? CardAttachment::staged(bytes, test::bytesOf(*c.stagedMark))
                                    : CardAttachment{},
                       CardProtection{c.key ? &protectionKey() : nullptr, c.leaving});
    };
    if (c.error)
      test::expectUserFailure(commit, c.error);
    else
      EXPECT_THROW(commit(), std::invalid_argument);
    // The two comparisons cover different leftovers: a file written before the refusal would show
    // in files() even if the saved state had not changed.
    EXPECT_EQ(harness.saved(), saved);
    EXPECT_EQ(harness.files(), files);
  }

  // A key that does not open the card takes nothing out of protected storage.
  StoreHarness harness;
  seed(harness.store(), Stored::protectedMemo);
  const auto files = harness.files();
  EXPECT_THROW(
      commitCardRecord(harness.store(), memo("p", "풀림"), {}, CardProtection{&wrongKey, "p"}),
      Failure);
  EXPECT_EQ(harness.files(), files);
  // Unchanged files are not the whole claim: the memo must still open with the right key and hold
  // its old text.
  EXPECT_EQ(harness.store().protectedCards().readProtected("p", protectionKey()).card["value"],
            "옛 비밀");
}

} // namespace
} // namespace zindle::card_commit_test
