/*
 * Opens stores on hand-written documents and checks what comes back when they are read: the state
 * meant for the page, lists with broken entries, group names and cards looked up by id. Each test
 * passes a document to StoreHarness::open and then uses the reading methods of CardStore, without
 * changing anything through the store. One large document exercises the sanitizing rules together,
 * and the smaller ones isolate a single rule.
 */
#include "storage/card_store.h"

#include "support/store_harness.h"

#include <gtest/gtest.h>

namespace zindle::card_store_test {
namespace {

using test::StoreHarness;

constexpr const char* kWork = "6F1D2C3B-0000-4000-8000-000000000001";
constexpr const char* kCafe = "6F1D2C3B-0000-4000-8000-000000000002";
constexpr const char* kGone = "6F1D2C3B-0000-4000-8000-0000000000FF";
constexpr const char* kRef = "9A000000-0000-4000-8000-000000000001";

// Everything a stored document may hold, including what must never reach the page.
Json mixedDocument() {
  // WORK, CAFE, GONE, REF and LONG are exchanged below for real ids and an overlong name. Values
  // starting with SECRET sit in fields that must be dropped, so one search for that word finds a
  // leak of any of them.
  Json doc = Json::parse(R"({
    "protectedStorageVersion": 1,
    "protectedBackupRef": "9A000000-0000-4000-8000-0000000000BB",
    "retiredAttachmentIDs": ["9A000000-0000-4000-8000-0000000000CC"],
    "retiredProtectedBackupRefs": ["9A000000-0000-4000-8000-0000000000DD"],
    "futureTopLevel": {"x": 1},
    "privateContent": {
      "radius": 8,
      "settings": {"theme": "mono", "sound": false},
      "clips": [{"id": "c1", "text": "복사한 글"}],
      "order": ["stale"],
      "pins": ["stale"],
      "notAPreference": "stays home",
      "cardGroups": [
        {"id": "WORK", "name": "  Work \n"},
        {"id": "WORK", "name": "Second with the same id"},
        {"id": "CAFE", "name": "Cafe\u0301"},
        {"id": "not-a-uuid", "name": "Bad id"},
        {"id": "6F1D2C3B-0000-4000-8000-000000000003", "name": "   "},
        {"id": "6F1D2C3B-0000-4000-8000-000000000004", "name": 7},
        {"id": "6F1D2C3B-0000-4000-8000-000000000005", "name": "LONG"}
      ],
      "items": [
        {"id": "memo", "type": "text", "title": "장보기", "value": "우유", "pinned": true,
         "protected": false, "groupID": "WORK", "sourceBookmark": "QUJD",
         "protectedRef": "REF", "protectedTitleVersion": 1, "color": "red"},
        {"id": "file", "type": "file", "title": "계약서", "value": "계약서.pdf",
         "fileID": "9A000000-0000-4000-8000-0000000000AA", "groupID": "GONE"},
        {"id": "placeholder", "type": "file", "title": "통장 사본", "pinned": true,
         "protected": true, "protectedRef": "REF", "protectedTitleVersion": 1,
         "groupID": "CAFE", "value": "SECRET-1", "fileID": "SECRET-2",
         "sourceBookmark": "SECRET-3"},
        {"id": "unversioned", "type": "text", "title": "SECRET-4 title", "protected": true,
         "protectedRef": "REF", "protectedTitleVersion": 2},
        {"id": "legacy", "type": "text", "title": "오래된 메모", "value": "SECRET-5",
         "protected": true},
        {"id": "legacy-file", "type": "file", "title": "   ", "value": "SECRET-6.pdf",
         "protected": true, "fileID": "SECRET-7"},
        {"protected": true, "pinned": true, "value": "SECRET-8"},
        {"type": "text", "title": "id 없음", "value": "", "pinned": true},
        {"id": 42, "type": 5, "title": null, "protected": "true", "pinned": "yes"}
      ]
    }
  })");
  // Replacing in the serialized text reaches a group's own id and the cards that refer to it in
  // one go. The quotes are part of the searched text, so longer strings that merely contain the
  // word are left alone.
  std::string text = doc.dump();
  auto replace = [&](const std::string& from, const std::string& to) {
    // Searches from the start again after each replacement. This ends because no replacement
    // contains the text it replaces.
    for (std::size_t at; (at = text.find(from)) != std::string::npos;)
      text.replace(at, from.size(), to);
  };
  replace("\"WORK\"", std::string("\"") + kWork + "\"");
  replace("\"CAFE\"", std::string("\"") + kCafe + "\"");
  replace("\"GONE\"", std::string("\"") + kGone + "\"");
  replace("\"REF\"", std::string("\"") + kRef + "\"");
  // 65 characters, one more than a group name may have, so this group must disappear.
  replace("\"LONG\"", "\"" + std::string(65, 'x') + "\"");
  return Json::parse(text);
}

// Of the seven stored groups two remain: the second WORK loses to the first with that id, and the
// others fail on their id or their name. The file card then loses its groupID, since GONE names no
// group in the list.
TEST(CardStoreState, SanitizedStateOfAMixedDocument) {
  StoreHarness harness;
  CardStore& store = harness.open(mixedDocument());
  // Titles of protected cards depend on the record. With a reference and title version 1 the title
  // is shown; with version 2 it is replaced by a general one for the type. Without a reference it
  // is shown unless blank, as with "legacy" and "legacy-file". The last card passes through with
  // its odd values because "true" as text does not make it protected. Order and pins are rebuilt
  // from the cards, leaving out those whose id is missing or not text.
  const Json expected = Json::parse(std::string(R"({"privateContent": {
    "radius": 8,
    "settings": {"theme": "mono", "sound": false},
    "clips": [{"id": "c1", "text": "복사한 글"}],
    "cardGroups": [{"id": "WORK", "name": "Work"}, {"id": "CAFE", "name": "Caf\u00e9"}],
    "items": [
      {"id": "memo", "type": "text", "title": "장보기", "value": "우유", "pinned": true,
       "protected": false, "groupID": "WORK"},
      {"id": "file", "type": "file", "title": "계약서", "value": "계약서.pdf",
       "fileID": "9A000000-0000-4000-8000-0000000000AA"},
      {"id": "placeholder", "type": "file", "title": "통장 사본", "pinned": true,
       "protected": true, "groupID": "CAFE"},
      {"id": "unversioned", "type": "text", "title": "보호된 메모", "pinned": false,
       "protected": true},
      {"id": "legacy", "type": "text", "title": "오래된 메모", "pinned": false, "protected": true},
      {"id": "legacy-file", "type": "file", "title": "보호된 파일", "pinned": false,
       "protected": true},
      {"id": "", "type": "text", "title": "보호된 메모", "pinned": true, "protected": true},
      {"type": "text", "title": "id 없음", "value": "", "pinned": true},
      {"id": 42, "type": 5, "title": null, "protected": "true", "pinned": "yes"}
    ],
    "order": ["memo", "file", "placeholder", "unversioned", "legacy", "legacy-file"],
    "pins": ["memo", "placeholder"]
  }})"));
  std::string wanted = expected.dump();
  // The expected text gets the same group ids as the document. The search includes the quotes, so
  // they are put back around the id.
  for (auto [from, to] : {std::pair{"\"WORK\"", kWork}, std::pair{"\"CAFE\"", kCafe}})
    for (std::size_t at; (at = wanted.find(from)) != std::string::npos;)
      wanted.replace(at, std::string(from).size(), std::string("\"") + to + "\"");

  const Json sanitized = store.sanitizedState();
  EXPECT_EQ(sanitized, Json::parse(wanted)) << sanitized.dump(2);

  // A second check that does not rely on the expected document: these words must appear nowhere in
  // the output, neither as keys nor inside values. kRef is listed because REF was exchanged for
  // it.
  const std::string text = sanitized.dump();
  for (const char* secret : {"SECRET", "sourceBookmark", "protectedRef", "protectedTitleVersion",
                             "retired", "protectedBackupRef", "protectedStorageVersion",
                             "futureTopLevel", "notAPreference", "stale", kRef, "color"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

// One bad entry empties its whole list instead of being skipped, but the other list is unaffected:
// a string among the items still leaves one group, and a number among the groups still leaves one
// card.
TEST(CardStoreState, UnreadableListsReadAsEmpty) {
  const Json oneCard = {{"id", "a"}, {"type", "text"}, {"title", "t"}, {"value", ""}};
  const Json group = {{"id", kWork}, {"name", "Work"}};
  struct Case {
    const char* name;
    Json content;
    std::size_t cards, groups;
  } cases[] = {
      {"content is a string", "text", 0, 0},
      {"content is an array", Json::array({oneCard}), 0, 0},
      {"items hold a string", {{"items", {oneCard, "x"}}, {"cardGroups", {group}}}, 0, 1},
      {"items are an object", {{"items", oneCard}}, 0, 0},
      {"groups hold a number", {{"items", {oneCard}}, {"cardGroups", {group, 3}}}, 1, 0},
      {"intact", {{"items", {oneCard}}, {"cardGroups", {group}}}, 1, 1},
  };
  for (const auto& c : cases) {
    StoreHarness harness;
    CardStore& store = harness.open({{"privateContent", c.content}});
    const Json sanitized = store.sanitizedState()["privateContent"];
    EXPECT_EQ(sanitized["items"].size(), c.cards) << c.name;
    // The order is derived from the readable cards, so it must shrink with them.
    EXPECT_EQ(sanitized["order"].size(), c.cards) << c.name;
    EXPECT_EQ(sanitized["cardGroups"].size(), c.groups) << c.name;
    EXPECT_EQ(store.groups().size(), c.groups) << c.name;
    EXPECT_EQ(store.card("a").has_value(), c.cards == 1) << c.name;
  }
}

// A name must satisfy two limits after trimming and normalizing, 64 characters and 256 bytes. In
// the last row the accent joins the final e, which leaves 63 letters and one "é": 64 characters in
// 65 bytes.
TEST(CardStoreState, GroupNamesAreTrimmedNormalizedAndBounded) {
  // Characters of three and four bytes let the limits be reached separately: 64 × 3 is 192 bytes,
  // well below the byte limit, while 64 × 4 lands exactly on it.
  std::string threeByte, fourByte;
  for (int i = 0; i < 64; ++i) {
    threeByte += "가";
    fourByte += "\U0001F600";
  }
  struct Case {
    std::string name;
    std::optional<std::string> kept;
  } cases[] = {
      {"\n Work\t", "Work"},
      {"Cafe\u0301 ", "Caf\u00e9"},
      {" \u3000 ", std::nullopt},
      {threeByte, threeByte},              // 64 characters, 192 bytes
      {threeByte + "가", std::nullopt},    // 65 characters
      {fourByte, fourByte},                // 64 characters, exactly 256 bytes
      {fourByte + "\u0301", std::nullopt}, // still 64 characters, but 258 bytes
      {std::string(64, 'e') + "\u0301", std::string(63, 'e') + "\u00e9"},
  };
  for (const auto& c : cases) {
    StoreHarness harness;
    CardStore& store =
        harness.open({{"privateContent", {{"cardGroups", {{{"id", kWork}, {"name", c.name}}}}}}});
    const std::vector<CardGroup> groups = store.groups();
    if (c.kept) {
      // Must stop the test on a wrong count, because the next line reads the first element.
      ASSERT_EQ(groups.size(), 1u) << c.name;
      EXPECT_EQ(groups[0].name, *c.kept);
    } else {
      EXPECT_TRUE(groups.empty()) << c.name;
    }
  }
}

// Composed "é" and "e" followed by U+0301 differ in bytes but count as the same id. Looking up the
// decomposed form returns "first", although "second" holds exactly those bytes: position decides,
// not the closer spelling.
TEST(CardStoreState, LookupByCanonicallyEquivalentIdTakesTheFirstMatch) {
  StoreHarness harness;
  // The card without an id comes first, so a lookup has to step over it, and the empty id must not
  // find it either.
  CardStore& store = harness.open(
      {{"privateContent",
        {{"items",
          {{{"type", "text"}, {"title", "no id"}},
           {{"id", "Caf\u00e9"}, {"type", "text"}, {"title", "first"}},
           {{"id", "Cafe\u0301"}, {"type", "text"}, {"title", "second"}},
           {{"id", "plain"}, {"type", "file"}, {"protected", true}, {"protectedRef", kRef}},
           {{"id", "legacy"}, {"type", "text"}, {"protected", true}},
           {{"id", "bool-ref"}, {"protected", "yes"}, {"protectedRef", kRef}}}}}}});
  ASSERT_TRUE(store.card("Cafe\u0301"));
  EXPECT_EQ((*store.card("Cafe\u0301"))["title"], "first");
  EXPECT_FALSE(store.card("cafe\u0301")) << "case-sensitive";
  EXPECT_FALSE(store.card(""));
  EXPECT_FALSE(store.card("absent"));

  // A revision needs both the boolean true in "protected" and a reference. "legacy" has no
  // reference, and "bool-ref" has one but says "yes", so neither yields a revision.
  EXPECT_EQ(store.protectedCards().protectedRevision("plain"), kRef);
  EXPECT_EQ(store.protectedCards().protectedRevision("legacy"), std::nullopt);
  EXPECT_EQ(store.protectedCards().protectedRevision("bool-ref"), std::nullopt);
  EXPECT_EQ(store.protectedCards().protectedRevision("Caf\u00e9"), std::nullopt);
  EXPECT_EQ(store.protectedCards().protectedRevision("absent"), std::nullopt);
}

} // namespace
} // namespace zindle::card_store_test
