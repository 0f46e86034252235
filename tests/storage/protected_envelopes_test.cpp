// The envelope of a protected card and the reads that open it.
#include "storage/card_store.h"

#include "base/base64.h"
#include "base/uuid.h"
#include "support/card_documents.h"
#include "support/envelopes.h"
#include "support/store_harness.h"

#include <gtest/gtest.h>

#include <variant>

namespace zindle::protected_envelopes_test {
namespace {

using test::bytesOf;
using test::expectAuthenticationFailure;
using test::expectUserFailure;
using test::memo;
using test::plain;
using test::StoreHarness;
using ByteSpan = CardStore::ByteSpan;

// Expected when an envelope decrypts and parses as an object, but its version, card id, protected
// flag or inner references are not what the placeholder calls for. Failed decryption is checked
// separately, through expectAuthenticationFailure.
constexpr const char* kMismatch = "보호 데이터의 식별자가 일치하지 않아요.";
// Both ids are listed by groups(), so a card can be moved from one to the other. The id ending in
// FF further down is in no list, and a card naming it reads as ungrouped.
constexpr const char* kGroup = "6F1D2C3B-0000-4000-8000-000000000001";
constexpr const char* kOtherGroup = "6F1D2C3B-0000-4000-8000-000000000002";

// The attachment bytes are not part of this record; they go to protectCard as a separate argument.
// Keys in extra replace the defaults, because update overwrites.
Json fileCard(const std::string& id, Json extra = Json::object()) {
  Json card = {{"id", id}, {"type", "file"}, {"title", "파일 " + id}, {"value", "계약서.pdf"}};
  card.update(extra);
  return card;
}

Json groups() {
  return Json::array({{{"id", kGroup}, {"name", "일"}}, {{"id", kOtherGroup}, {"name", "집"}}});
}

// There are no cards yet, but the groups must already exist: a groupID that names no listed group
// is dropped when the card is read.
Json emptyDocument() {
  return {{"privateContent", {{"items", Json::array()}, {"cardGroups", groups()}}}};
}

// The revision is the same string that the placeholder stores as protectedRef, and adding
// ".protected" to it gives the envelope's file name. Comparing two revisions therefore tells
// whether a card was sealed anew.
std::string referenceOf(const CardStore& store, std::string_view id) {
  return store.protectedCards().protectedRevision(id).value();
}

// Follows one memo and one file from protectCard through the saved placeholder and the sealed text
// to the reads: full, metadata only, bookmark only, and the read without a key.
TEST(ProtectedEnvelopes, TheFileFormatAndTheReads) {
  StoreHarness harness;
  const SecretBytes key = randomKey();
  CardStore& store = harness.open(emptyDocument());
  const Bytes attachment = bytesOf("첨부 내용"), bookmark = bytesOf("원본 위치");
  // Neither card exists beforehand, so each call both adds the card and seals it. The order
  // matters below: the memo becomes items[0] and the file items[1].
  store.protectedCards().protectCard(
      memo("m", "비밀 메모", {{"groupID", kGroup}, {"pinned", true}}), {}, key);
  store.protectedCards().protectCard(fileCard("f"), ByteSpan(attachment), key, ByteSpan(bookmark));

  // The placeholders hold no content.
  const std::string memoRef = referenceOf(store, "m"), fileRef = referenceOf(store, "f");
  // The reference is already in canonical form, so the stored text can serve directly as the file
  // name.
  EXPECT_EQ(canonicalUuid(memoRef), memoRef);
  const Json items = harness.saved()["privateContent"]["items"];
  // The whole object is compared, so one leftover key such as value would fail here. The title
  // does stay readable in the placeholder, and protectedTitleVersion marks it as one that may be
  // shown as it stands.
  EXPECT_EQ(items[0], Json({{"id", "m"},
                            {"type", "text"},
                            {"title", "제목 m"},
                            {"pinned", true},
                            {"protected", true},
                            {"groupID", kGroup},
                            {"protectedTitleVersion", 1},
                            {"protectedRef", memoRef}}));
  // fileCard sets neither pin nor group: the pin is filled in as false, while the group key is
  // left out altogether. The file name in value appears only inside the envelope.
  EXPECT_EQ(items[1], Json({{"id", "f"},
                            {"type", "file"},
                            {"title", "파일 f"},
                            {"pinned", false},
                            {"protected", true},
                            {"protectedTitleVersion", 1},
                            {"protectedRef", fileRef}}));

  // Each envelope is compact sorted JSON sealed with the protection key and bound
  // to its own file name and card.
  const std::string memoText = test::openEnvelope(harness.vault(), key, memoRef, "m");
  // Parsing and writing again gives identical text only if the sealed text was already in
  // toJsonText's form; an extra space or another key order would show up as a difference.
  EXPECT_EQ(toJsonText(parseJson(memoText)), memoText);
  // The sealed card has no protectedRef or protectedTitleVersion; those belong to the placeholder.
  // It does keep copies of pinned and groupID, but reads take the placeholder's values over them.
  EXPECT_EQ(parseJson(memoText), Json({{"version", 1},
                                       {"card",
                                        {{"id", "m"},
                                         {"type", "text"},
                                         {"title", "제목 m"},
                                         {"value", "비밀 메모"},
                                         {"pinned", true},
                                         {"protected", true},
                                         {"groupID", kGroup}}}}));
  const Json fileEnvelope = parseJson(test::openEnvelope(harness.vault(), key, fileRef, "f"));
  // The attachment sits beside the card and the bookmark inside it. Both are Base64 because JSON
  // strings cannot carry arbitrary bytes.
  EXPECT_EQ(fileEnvelope["attachment"], base64Encode(attachment));
  EXPECT_EQ(fileEnvelope["card"]["sourceBookmark"], base64Encode(bookmark));
  // A fileID here would make the envelope unreadable: the table in WhatAnOpenedEnvelopeMustHold
  // expects such a card to be refused.
  EXPECT_FALSE(fileEnvelope["card"].contains("fileID"));

  // The result equals the sealed card only because the placeholder's pin and group have not
  // changed since sealing. Once they change, the two differ, as PinAndGroupComeFromThePlaceholder
  // shows.
  const ProtectedCard readMemo = store.protectedCards().readProtected("m", key);
  EXPECT_EQ(readMemo.card, parseJson(memoText)["card"]);
  EXPECT_FALSE(readMemo.attachment);
  const ProtectedCard readFile = store.protectedCards().readProtected("f", key);
  EXPECT_EQ(plain(readFile.attachment), attachment);
  EXPECT_EQ(readFile.card["sourceBookmark"], base64Encode(bookmark));
  EXPECT_EQ(readFile.card["value"], "계약서.pdf");
  // This call returns the decoded bytes, whereas the sourceBookmark field of a full read stays
  // Base64 text.
  EXPECT_EQ(plain(store.sourceBookmark("f", &key)), bookmark);

  // Unlike the full read, the metadata read leaves sourceBookmark out of the card. Exact
  // comparison catches it if it slips back in.
  EXPECT_EQ(store.protectedCards().readProtectedMetadata("f", key).card,
            Json({{"id", "f"},
                  {"type", "file"},
                  {"title", "파일 f"},
                  {"value", "계약서.pdf"},
                  {"pinned", false},
                  {"protected", true}}));
  // Without a key the card comes from the placeholder alone: it has no value, and the two
  // bookkeeping keys, protectedRef and protectedTitleVersion, are removed.
  EXPECT_EQ(*store.card("m"), Json({{"id", "m"},
                                    {"type", "text"},
                                    {"title", "제목 m"},
                                    {"pinned", true},
                                    {"protected", true},
                                    {"groupID", kGroup}}));
}

// Changes one part of the binding at a time. Card a under a copied name has the right card and key
// but the wrong name; b pointed at refA has the right name and key but the wrong card; the last
// case changes only the key.
TEST(ProtectedEnvelopes, AnEnvelopeOpensOnlyUnderItsOwnNameCardAndKey) {
  StoreHarness harness;
  const SecretBytes key = randomKey();
  harness.open(emptyDocument());
  harness.store().protectedCards().protectCard(memo("a", "에이"), {}, key);
  harness.store().protectedCards().protectCard(memo("b", "비"), {}, key);
  const std::string refA = referenceOf(harness.store(), "a");
  const std::string refB = referenceOf(harness.store(), "b");

  // a's envelope copied under another reference, and b pointed at a's envelope.
  const std::string copy = makeUuid();
  // The sealed bytes are copied as they are, without being opened or sealed again, so the copy
  // differs from the original in nothing but its name.
  harness.vault().writeSealed(*harness.vault().readSealed(refA + ".protected"),
                              copy + ".protected");
  Json document = harness.saved();
  document["privateContent"]["items"][0]["protectedRef"] = copy;
  document["privateContent"]["items"][1]["protectedRef"] = refA;
  CardStore& store = harness.open(document);
  expectAuthenticationFailure([&] { store.protectedCards().readProtected("a", key); });
  expectAuthenticationFailure([&] { store.protectedCards().readProtected("b", key); });
  // The metadata read returns no attachment, yet it must authenticate the envelope just as the
  // full read does.
  expectAuthenticationFailure([&] { store.protectedCards().readProtectedMetadata("b", key); });

  // With the references restored, the same envelope opens again under its own key. This shows that
  // the failures above came from the binding and not from damaged bytes.
  document["privateContent"]["items"][0]["protectedRef"] = refA;
  document["privateContent"]["items"][1]["protectedRef"] = refB;
  harness.open(document);
  const SecretBytes otherKey = randomKey();
  expectAuthenticationFailure(
      [&] { harness.store().protectedCards().readProtected("a", otherKey); });
  EXPECT_EQ(harness.store().protectedCards().readProtected("a", key).card["value"], "에이");
}

// Envelopes that open but do not hold what their placeholder names.
TEST(ProtectedEnvelopes, WhatAnOpenedEnvelopeMustHold) {
  // The id matches the placeholder "p" that the loop writes, so this card is accepted as it is and
  // each row built from it changes one thing.
  const Json card = {{"id", "p"},    {"type", "text"},  {"title", "t"},
                     {"value", "v"}, {"pinned", false}, {"protected", true}};
  const Json file = {{"id", "p"},        {"type", "file"},  {"title", "t"},
                     {"value", "a.pdf"}, {"pinned", false}, {"protected", true}};
  // The base is taken by value, so a row's changes never reach card or file, which later rows use
  // again.
  auto with = [](Json base, const Json& changes) {
    base.update(changes);
    return base;
  };
  auto without = [](Json base, const char* key) {
    base.erase(key);
    return base;
  };
  const std::string data = base64Encode(bytesOf("x"));
  using Result = std::variant<std::nullptr_t, const char*>; // success or the message
  // Some rows fix an order of checks. Version 1.0 is refused although the JSON library compares 1
  // and 1.0 as equal, so the number's type counts. The lost card has the value 5, which would fail
  // as a card shape, yet its failure text is reported, so that text is looked at first.
  struct Case {
    const char* name;
    // Json is sealed as an envelope object; a string is sealed word for word, for plaintext that
    // is not an object at all, such as "[1]".
    std::variant<Json, std::string> plaintext;
    // The two reads have separate results because they treat attachments differently. For "!!" the
    // full read fails when it decodes the text, while the metadata read only needs a string and
    // succeeds. A damaged bookmark fails both, even though metadata does not return it.
    Result full, metadata;
  } cases[] = {
      {"sound memo", Json{{"version", 1}, {"card", card}}, nullptr, nullptr},
      {"sound file", Json{{"version", 1}, {"card", file}, {"attachment", data}}, nullptr, nullptr},
      {"version 2", Json{{"version", 2}, {"card", card}}, kMismatch, kMismatch},
      {"version as text", Json{{"version", "1"}, {"card", card}}, kMismatch, kMismatch},
      {"version as 1.0", Json{{"version", 1.0}, {"card", card}}, kMismatch, kMismatch},
      {"no card", Json{{"version", 1}}, kMismatch, kMismatch},
      {"another card's id", Json{{"version", 1}, {"card", with(card, {{"id", "q"}})}}, kMismatch,
       kMismatch},
      {"not protected", Json{{"version", 1}, {"card", with(card, {{"protected", false}})}},
       kMismatch, kMismatch},
      {"a fileID inside",
       Json{{"version", 1},
            {"card", with(file, {{"fileID", "6F1D2C3B-0000-4000-8000-0000000000AA"}})},
            {"attachment", data}},
       kMismatch, kMismatch},
      {"a protectedRef inside",
       Json{{"version", 1}, {"card", with(card, {{"protectedRef", makeUuid()}})}}, kMismatch,
       kMismatch},
      {"an array", std::string("[1]"), "보호 데이터 형식이 손상되었어요.",
       "보호 데이터 형식이 손상되었어요."},
      {"a file without attachment", Json{{"version", 1}, {"card", file}},
       "카드와 첨부파일의 형식이 맞지 않아요.", "보호 첨부파일의 형식이 맞지 않아요."},
      {"a file whose attachment is not text",
       Json{{"version", 1}, {"card", file}, {"attachment", 5}},
       "카드와 첨부파일의 형식이 맞지 않아요.", "보호 첨부파일의 형식이 맞지 않아요."},
      {"a file whose attachment is not Base64",
       Json{{"version", 1}, {"card", file}, {"attachment", "!!"}},
       "카드와 첨부파일의 형식이 맞지 않아요.", nullptr},
      {"a memo with attachment", Json{{"version", 1}, {"card", card}, {"attachment", data}},
       "카드와 첨부파일의 형식이 맞지 않아요.", "메모와 첨부파일의 형식이 맞지 않아요."},
      // What an earlier save wrote is read by its shape; only new input is held to
      // today's limits.
      {"a blank title", Json{{"version", 1}, {"card", with(card, {{"title", " "}})}}, nullptr,
       nullptr},
      {"a file name with a slash",
       Json{{"version", 1}, {"card", with(file, {{"value", "a/b.pdf"}})}, {"attachment", data}},
       nullptr, nullptr},
      {"a title that is not text", Json{{"version", 1}, {"card", with(card, {{"title", 5}})}},
       "카드 형식 또는 크기가 올바르지 않아요.", "카드 형식 또는 크기가 올바르지 않아요."},
      // A card whose data was found gone when it was sealed.
      {"a lost card",
       Json{{"version", 1}, {"card", with(card, {{"value", 5}})}, {"failure", "그 까닭"}},
       "그 까닭", "그 까닭"},
      {"a lost card without its text", Json{{"version", 1}, {"card", card}, {"failure", 5}},
       kMismatch, kMismatch},
      {"no value", Json{{"version", 1}, {"card", without(card, "value")}},
       "카드 형식 또는 크기가 올바르지 않아요.", "카드 형식 또는 크기가 올바르지 않아요."},
      {"a damaged bookmark",
       Json{{"version", 1},
            {"card", with(file, {{"sourceBookmark", "QUJD\n"}})},
            {"attachment", data}},
       "원본 파일의 위치 정보가 손상되었어요.", "원본 파일의 위치 정보가 손상되었어요."},
  };
  const SecretBytes key = randomKey();
  // Every row gets its own harness and reference, so no envelope or placeholder carries over from
  // the row before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreHarness harness;
    const std::string ref = makeUuid();
    if (const Json* dictionary = std::get_if<Json>(&c.plaintext))
      test::sealEnvelope(harness.vault(), key, ref, "p", *dictionary);
    else
      test::sealEnvelopeText(harness.vault(), key, ref, "p", std::get<std::string>(c.plaintext));
    // The placeholder takes the sealed card's type, so a type conflict cannot be what makes a row
    // fail. Raw text is ruled out first because std::get would throw on it, and a row with no card
    // falls back to "" and becomes a text placeholder.
    const bool isFile = std::holds_alternative<Json>(c.plaintext) &&
                        std::get<Json>(c.plaintext).value("/card/type"_json_pointer, "") == "file";
    CardStore& store = harness.open({{"privateContent",
                                      {{"items",
                                        {{{"id", "p"},
                                          {"type", isFile ? "file" : "text"},
                                          {"protected", true},
                                          {"protectedTitleVersion", 1},
                                          {"protectedRef", ref}}}}}}});
    for (const bool metadata : {false, true}) {
      const Result& expected = metadata ? c.metadata : c.full;
      auto read = [&] {
        if (metadata)
          store.protectedCards().readProtectedMetadata("p", key);
        else
          store.protectedCards().readProtected("p", key);
      };
      // get_if returns null when the row holds nullptr, which stands for a read that must succeed.
      if (const char* const* message = std::get_if<const char*>(&expected))
        expectUserFailure(read, *message);
      else
        EXPECT_NO_THROW(read()) << (metadata ? "metadata" : "full");
    }
  }
}

// An envelope nested past the bound is refused as damaged data, however deep.
TEST(ProtectedEnvelopes, AnEnvelopeNestedTooDeepReadsAsDamaged) {
  const SecretBytes key = randomKey();
  // The first depth is one level past the bound. The second is far beyond it, where code that
  // recursed once per level before checking could exhaust the stack.
  for (const std::size_t depth : {kMaxJsonDepth + 1, std::size_t{300'000}}) {
    SCOPED_TRACE(depth);
    StoreHarness harness;
    const std::string ref = makeUuid();
    // The outer object is one level, so depth - 1 arrays bring the total to depth. The text has no
    // card either, yet the expected message is the damaged-format one and not kMismatch, so the
    // refusal comes before the fields are examined.
    test::sealEnvelopeText(harness.vault(), key, ref, "p",
                           R"({"version":1,"x":)" + std::string(depth - 1, '[') +
                               std::string(depth - 1, ']') + "}");
    CardStore& store = harness.open({{"privateContent",
                                      {{"items",
                                        {{{"id", "p"},
                                          {"type", "text"},
                                          {"protected", true},
                                          {"protectedTitleVersion", 1},
                                          {"protectedRef", ref}}}}}}});
    for (const bool metadata : {false, true}) {
      // ADD_FAILURE records the failure without leaving the loop, so the other read is still
      // tried. Only Failure is caught; another exception type would escape and fail the test.
      try {
        if (metadata)
          store.protectedCards().readProtectedMetadata("p", key);
        else
          store.protectedCards().readProtected("p", key);
        ADD_FAILURE() << "read";
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.description(), "보호 데이터 형식이 손상되었어요.");
      }
    }
  }
}

TEST(ProtectedEnvelopes, PlaceholdersThatLeadToNoEnvelope) {
  StoreHarness harness;
  const SecretBytes key = randomKey();
  // Records are written by hand because protectCard would give each one a valid reference and an
  // envelope. Only the keys in extra tell them apart.
  auto protectedMemo = [](const char* id, Json extra) {
    Json record = {{"id", id}, {"type", "text"}, {"title", "t"}, {"protected", true}};
    record.update(extra);
    return record;
  };
  CardStore& store =
      harness.open({{"privateContent",
                     {{"items",
                       {memo("plain", "v"), protectedMemo("legacy", {{"value", "옛 내용"}}),
                        protectedMemo("bad", {{"protectedRef", "../state"}}),
                        protectedMemo("gone", {{"protectedRef", makeUuid()}}),
                        protectedMemo("number", {{"protectedRef", 7}})}}}}});
  // A reference that is absent or not text, such as 7, counts as data from before envelopes. Text
  // that is no valid identifier, such as "../state", is reported as damaged, and a well-formed one
  // without a file as a lost file. An unprotected card gets the same answer as an unknown id.
  struct Case {
    const char* id;
    const char* message;
  } cases[] = {
      {"missing", "보호된 카드를 찾지 못했어요."},
      {"plain", "보호된 카드를 찾지 못했어요."},
      {"legacy", "기존 보호 데이터의 보안 전환이 필요해요."},
      {"number", "기존 보호 데이터의 보안 전환이 필요해요."},
      {"bad", "보호 데이터 식별자가 손상되었어요."},
      {"gone", "보호 데이터 파일을 찾지 못했어요."},
  };
  for (const auto& c : cases) {
    expectUserFailure([&] { store.protectedCards().readProtected(c.id, key); }, c.message);
    expectUserFailure([&] { store.protectedCards().readProtectedMetadata(c.id, key); }, c.message);
  }
}

TEST(ProtectedEnvelopes, PinAndGroupComeFromThePlaceholder) {
  StoreHarness harness;
  const SecretBytes key = randomKey();
  CardStore& store = harness.open(emptyDocument());
  store.protectedCards().protectCard(memo("m", "v", {{"groupID", kGroup}}), {}, key);
  const std::string ref = referenceOf(store, "m");
  // The sealed bytes are copied before the changes. Sealing again would give the card a new
  // reference, so both the bytes and the reference are compared afterwards.
  const auto envelope = harness.files().at(ref + ".protected");

  store.setPinned("m", true);
  store.manageGroups({{"action", "move"}, {"ids", {"m"}}, {"groupID", kOtherGroup}});
  EXPECT_EQ(harness.files().at(ref + ".protected"), envelope) << "the envelope is not rewritten";
  EXPECT_EQ(referenceOf(store, "m"), ref);
  // The envelope still holds the old pin and kGroup, so these values can only have come from the
  // placeholder, and both reads must apply them.
  for (const Json& read : {store.protectedCards().readProtected("m", key).card,
                           store.protectedCards().readProtectedMetadata("m", key).card}) {
    EXPECT_EQ(read["pinned"], true);
    EXPECT_EQ(read["groupID"], kOtherGroup);
  }
  // After this move the placeholder has no group, and the read has none either, although the
  // sealed copy still names kGroup. An absent group overrides the envelope just as a different one
  // does.
  store.manageGroups({{"action", "move"}, {"ids", {"m"}}, {"groupID", ""}});
  EXPECT_FALSE(store.protectedCards().readProtected("m", key).card.contains("groupID"));

  // A placeholder naming a group that no longer exists reads as ungrouped
  // instead of becoming unreadable.
  Json document = harness.saved();
  document["privateContent"]["items"][0]["groupID"] = "6F1D2C3B-0000-4000-8000-0000000000FF";
  harness.open(document);
  EXPECT_FALSE(harness.store().protectedCards().readProtected("m", key).card.contains("groupID"));
}

// The envelope belongs to the stored id: another Unicode spelling of it finds the
// same card and opens, and saves, that card's own envelope.
TEST(ProtectedEnvelopes, AnIdSpelledInAnotherUnicodeFormNamesTheStoredCard) {
  // The first spelling uses one code point for the accented letter, the second a plain e followed
  // by a combining accent. Their bytes differ, but Unicode treats them as equivalent.
  const std::string composed = "Caf\u00e9", decomposed = "Cafe\u0301";
  StoreHarness harness;
  const SecretBytes key = randomKey();
  CardStore& store = harness.open(emptyDocument());
  store.protectedCards().protectCard(memo(composed, "처음"), {}, key);
  EXPECT_EQ(store.protectedCards().readProtected(decomposed, key).card["id"], composed);

  const std::string before = referenceOf(store, composed);
  // Saving under the other spelling must replace the stored card, not add a second one. The item
  // count stays 1, the id keeps its stored spelling and the card gets a new reference.
  store.protectedCards().protectCard(memo(decomposed, "고침"), {}, key);
  const Json record = harness.saved()["privateContent"]["items"][0];
  EXPECT_EQ(harness.saved()["privateContent"]["items"].size(), 1u);
  EXPECT_EQ(record["id"], composed);
  const std::string after = record["protectedRef"];
  EXPECT_NE(after, before);
  // The new envelope is bound to the stored spelling. Were it bound to the spelling passed in, it
  // would not open here under composed.
  EXPECT_EQ(parseJson(test::openEnvelope(harness.vault(), key, after, composed))["card"]["id"],
            composed);
  // Replacing the card also removes its previous envelope file, so only the new one is left.
  EXPECT_EQ(test::envelopeFiles(harness.vault()), std::set<std::string>{after + ".protected"});
  for (const std::string& id : {composed, decomposed})
    EXPECT_EQ(store.protectedCards().readProtected(id, key).card["value"], "고침");

  store.deleteCards({decomposed}, &key);
  EXPECT_TRUE(test::envelopeFiles(harness.vault()).empty());
}

// Backfilling opens the envelope, copies its title into the placeholder and marks it with the
// title version. It returns true when it did so and false when the title could already be trusted.
TEST(ProtectedEnvelopes, BackfillingTheTitleOfAnOlderPlaceholder) {
  StoreHarness harness;
  const SecretBytes key = randomKey();
  CardStore& store = harness.open(emptyDocument());
  store.protectedCards().protectCard(
      memo("old", "v", {{"title", "진짜 제목"}, {"groupID", kGroup}}), {}, key);
  store.protectedCards().protectCard(memo("blank", "v", {{"title", "진짜"}}), {}, key);
  store.protectedCards().protectCard(memo("fine", "v"), {}, key);
  Json document = harness.saved();
  Json& items = document["privateContent"]["items"];
  // Without the version mark the stored title is not shown, and card() gives a generic one
  // instead. The second item keeps its mark but has a blank title, which also calls for a
  // backfill.
  items[0].erase("protectedTitleVersion");
  items[0]["title"] = "옛 제목";
  items[1]["title"] = "  ";
  // This record is protected but has no reference, so there is no envelope to take a title from.
  items.push_back({{"id", "legacy"}, {"type", "text"}, {"protected", true}, {"value", "v"}});
  harness.open(document);
  CardStore& reopened = harness.store();
  EXPECT_EQ(reopened.card("old")->at("title"), "보호된 메모");

  const std::string ref = referenceOf(reopened, "old");
  EXPECT_TRUE(reopened.protectedCards().backfillProtectedTitle("old", key));
  const Json saved = harness.saved()["privateContent"]["items"][0];
  EXPECT_EQ(saved["title"], "진짜 제목");
  EXPECT_EQ(saved["protectedTitleVersion"], 1);
  EXPECT_EQ(saved["protectedRef"], ref) << "the envelope is not touched";
  EXPECT_EQ(saved["groupID"], kGroup);
  EXPECT_EQ(reopened.card("old")->at("title"), "진짜 제목");
  EXPECT_TRUE(reopened.protectedCards().backfillProtectedTitle("blank", key));
  EXPECT_EQ(reopened.card("blank")->at("title"), "진짜");

  // A trusted title needs neither the key nor a file.
  const int opens = harness.fileSystem().calls("open");
  // This key cannot open either envelope, so a call that tried to would throw instead of returning
  // false.
  const SecretBytes otherKey = randomKey();
  EXPECT_FALSE(reopened.protectedCards().backfillProtectedTitle("fine", otherKey));
  EXPECT_FALSE(reopened.protectedCards().backfillProtectedTitle("old", otherKey));
  EXPECT_EQ(harness.fileSystem().calls("open"), opens);

  // One id has a record without an envelope and the other has no record; both get the same
  // message.
  for (const char* id : {"legacy", "missing"})
    expectUserFailure([&] { reopened.protectedCards().backfillProtectedTitle(id, key); },
                      "제목을 확인할 보호 카드를 찾지 못했어요.");
}

TEST(ProtectedEnvelopes, AttachmentLimits) {
  StoreHarness harness;
  const SecretBytes key = randomKey();
  CardStore& store = harness.open(emptyDocument());
  // The largest attachment; its Base64 text is the longest the metadata read takes.
  const Bytes largest(kMaxAttachmentBytes, 0x5a);
  store.protectedCards().protectCard(fileCard("big"), ByteSpan(largest), key);
  EXPECT_EQ(store.protectedCards().readProtectedMetadata("big", key).card["value"], "계약서.pdf");

  // The whole set of files is compared afterwards, so a refused attachment must leave neither a
  // new envelope nor a changed document.
  const auto files = harness.files();
  // One byte over the limit, while exactly kMaxAttachmentBytes was accepted above, so the bound is
  // inclusive.
  const Bytes tooLarge(kMaxAttachmentBytes + 1, 0x5a);
  expectUserFailure(
      [&] { store.protectedCards().protectCard(fileCard("big2"), ByteSpan(tooLarge), key); },
      "20MB 이하의 파일만 사용할 수 있어요.");
  EXPECT_EQ(harness.files(), files);
}

} // namespace
} // namespace zindle::protected_envelopes_test
