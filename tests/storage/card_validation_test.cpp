// What an incoming card must be to be stored, seen through upsertUnprotected.
#include "storage/card_store.h"

#include "support/store_harness.h"

#include <gtest/gtest.h>

namespace zindle::card_validation_test {
namespace {

using test::bytesOf;
using test::StoreHarness;

constexpr const char* kCardMessage = "카드 형식 또는 크기가 올바르지 않아요.";
constexpr const char* kGroupMessage = "선택한 카드 그룹을 찾지 못했어요. 목록을 다시 확인해주세요.";
constexpr const char* kNameMessage = "잘못된 첨부파일 이름이에요.";
constexpr const char* kWork = "6F1D2C3B-0000-4000-8000-000000000001";
// Well formed, but listed as a group in none of the documents here, so it fails for being unknown
// and not for its shape.
constexpr const char* kDeleted = "6F1D2C3B-0000-4000-8000-000000000099";

// Starts from a card that is accepted as it is, so a refusal comes from the change a case makes.
Json memo(Json changes = Json::object()) {
  Json card = {{"id", "card"}, {"type", "text"}, {"title", "제목"}, {"value", "본문"}};
  // A null removes the key instead of storing null, which is how the cases for missing fields are
  // written.
  for (auto& [key, value] : changes.items())
    value.is_null() ? (void)card.erase(key) : (void)(card[key] = value);
  return card;
}

Json fileCard(const std::string& name) {
  // Keeps the id "card" and puts the file name in "value". The attachment's bytes are passed
  // separately by the test.
  return memo({{"type", "file"}, {"value", name}});
}

std::string repeated(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += unit;
  return out;
}

// Limits count bytes, not characters: 160 letters pass as an id, but 54 Hangul syllables take 54 ×
// 3 = 162 bytes and are refused. A title is checked for being blank yet stored with its padding.
// The zero width joiner is refused in an id but accepted in a file name, where joined emoji need
// it.
TEST(CardValidation, FieldsOfAnIncomingCard) {
  // The name with NUL is built with an explicit length of 6, since a plain literal would end at
  // the NUL and test just "a".
  struct Case {
    const char* name;
    Json card;
    const char* error; // nullptr: stored
  } cases[] = {
      {"id of 160 letters", memo({{"id", std::string(160, 'a')}}), nullptr},
      {"id of 161 letters", memo({{"id", std::string(161, 'a')}}), kCardMessage},
      {"id of 54 Hangul syllables", memo({{"id", repeated("가", 54)}}), kCardMessage},
      {"id with a tab", memo({{"id", "a\tb"}}), kCardMessage},
      {"id with a line feed", memo({{"id", "a\nb"}}), kCardMessage},
      {"id with a zero width joiner", memo({{"id", "a\u200db"}}), kCardMessage},
      {"empty id", memo({{"id", ""}}), kCardMessage},
      {"numeric id", memo({{"id", 7}}), kCardMessage},
      {"no id", memo({{"id", nullptr}}), kCardMessage},
      {"type in another case", memo({{"type", "Text"}}), kCardMessage},
      {"other type", memo({{"type", "image"}}), kCardMessage},
      {"no type", memo({{"type", nullptr}}), kCardMessage},
      {"title of spaces", memo({{"title", "  "}}), kCardMessage},
      {"title of line breaks and wide spaces", memo({{"title", "\n\u3000\r\n"}}), kCardMessage},
      {"padded title", memo({{"title", " 제목 "}}), nullptr},
      {"title of 10000 bytes", memo({{"title", std::string(10000, 't')}}), nullptr},
      {"title of 10001 bytes", memo({{"title", std::string(10001, 't')}}), kCardMessage},
      {"no title", memo({{"title", nullptr}}), kCardMessage},
      {"empty memo", memo({{"value", ""}}), nullptr},
      {"memo of 1000000 bytes", memo({{"value", std::string(1000000, 'v')}}), nullptr},
      {"memo of 1000001 bytes", memo({{"value", std::string(1000001, 'v')}}), kCardMessage},
      {"no value", memo({{"value", nullptr}}), kCardMessage},
      {"numeric value", memo({{"value", 3}}), kCardMessage},
      {"not an object", Json::array({"card"}), kCardMessage},
      {"file name with extension", fileCard("계약서 최종.pdf"), nullptr},
      {"file name with a slash inside", fileCard("a/b.pdf"), kNameMessage},
      {"file name with a trailing slash", fileCard("a/"), kNameMessage},
      {"file name that is a slash", fileCard("/"), kNameMessage},
      {"file name of one full stop", fileCard("."), kNameMessage},
      {"file name of two full stops", fileCard(".."), kNameMessage},
      {"empty file name", fileCard(""), kNameMessage},
      {"file name with NUL", fileCard(std::string("a\0.pdf", 6)), kNameMessage},
      {"file name with a line feed", fileCard("a\n.pdf"), kNameMessage},
      {"file name with an escape", fileCard("a\x1b[31m.pdf"), kNameMessage},
      {"file name with C1 control", fileCard("a\u0085.pdf"), kNameMessage},
      {"file name with joined emoji", fileCard("\U0001F468\u200d\U0001F469.png"), nullptr},
  };
  for (const auto& c : cases) {
    StoreHarness harness;
    CardStore& store = harness.store();
    // A missing or non-text type compares unequal here, so such cards are sent without bytes.
    const bool file = stringMember(c.card, "type") == "file";
    const Bytes bytes = bytesOf("첨부");
    auto save = [&] {
      // File cards come with contents, so in the refused rows the name is what is wrong and not a
      // missing attachment.
      store.upsertUnprotected(c.card, file ? std::optional(SecretBytes(bytes)) : std::nullopt);
    };
    if (c.error) {
      test::expectUserFailure(save, c.error);
      // A refused card must leave no trace: the saved state is still the default one, and the
      // folder is empty, so neither an attachment nor state.vault was written.
      EXPECT_EQ(harness.saved(), Vault::defaultState()) << c.name;
      EXPECT_TRUE(harness.files().empty()) << c.name;
    } else {
      EXPECT_NO_THROW(save()) << c.name;
      // The store was new, so the saved card is the first item.
      const Json stored = harness.saved()["privateContent"]["items"][0];
      EXPECT_EQ(stored["title"], c.card["title"]) << c.name << ": stored untrimmed";
    }
  }
}

// Unsuitable flags are not an error: "yes" and 0 are both stored as false. The fields naming a
// file, a bookmark or a protected reference are well formed here and still dropped, so a caller
// cannot set them through an ordinary save.
TEST(CardValidation, OnlyKnownKeysAreKeptAndFlagsAreBooleans) {
  StoreHarness harness;
  CardStore& store = harness.store();
  store.upsertUnprotected(memo({{"pinned", "yes"},
                                {"protected", 0},
                                {"fileID", "6F1D2C3B-0000-4000-8000-0000000000AA"},
                                {"sourceBookmark", "QUJD"},
                                {"protectedRef", "6F1D2C3B-0000-4000-8000-0000000000BB"},
                                {"protectedTitleVersion", 1},
                                {"color", "red"},
                                {"order", 3}}));
  // Compares the complete list, so an extra key in the record fails as surely as a wrong value.
  EXPECT_EQ(harness.saved()["privateContent"]["items"], Json::array({{{"id", "card"},
                                                                      {"type", "text"},
                                                                      {"title", "제목"},
                                                                      {"value", "본문"},
                                                                      {"pinned", false},
                                                                      {"protected", false}}}));
}

// An absent groupID and an empty one mean different things: absent keeps the stored group, ""
// takes the card out of it. Incoming groups are checked strictly, while bad stored ones are
// tolerated, so 1 in the request is refused but 5 in the document just reads as no group.
TEST(CardValidation, GroupOfASavedCard) {
  const Json groups = {{{"id", kWork}, {"name", "Work"}}};
  // Null leaves the key out of the record. The record has the same id as the incoming card, so
  // each save updates it instead of adding a second one.
  auto stored = [&](Json groupID) {
    Json record = memo();
    if (!groupID.is_null())
      record["groupID"] = groupID;
    return Json{{"privateContent", {{"cardGroups", groups}, {"items", {record}}}}};
  };
  struct Case {
    const char* name;
    Json document;
    Json incoming;
    const char* error;
    // The group expected afterwards; empty means the record must have no text groupID.
    std::optional<std::string> group;
  } cases[] = {
      {"joins a group", stored(nullptr), memo({{"groupID", kWork}}), nullptr, kWork},
      {"keeps its group when none is sent", stored(kWork), memo(), nullptr, kWork},
      {"leaves with an empty group", stored(kWork), memo({{"groupID", ""}}), nullptr, {}},
      {"a deleted group is refused",
       stored(nullptr),
       memo({{"groupID", kDeleted}}),
       kGroupMessage,
       {}},
      {"a group that is not text is refused",
       stored(kWork),
       memo({{"groupID", 1}}),
       kGroupMessage,
       {}},
      {"a list as group is refused",
       stored(kWork),
       memo({{"groupID", Json::array()}}),
       kGroupMessage,
       {}},
      // Stored data naming a group that no longer exists reads as ungrouped, and saves so.
      {"a stale stored group reads as none", stored(kDeleted), memo(), nullptr, {}},
      {"a stored group that is not text reads as none", stored(5), memo(), nullptr, {}},
  };
  for (const auto& c : cases) {
    StoreHarness harness;
    CardStore& store = harness.open(c.document);
    if (c.error) {
      test::expectUserFailure([&] { store.upsertUnprotected(c.incoming); }, c.error);
      // A refusal must leave the stored document as it was, including the card's previous group.
      EXPECT_EQ(harness.saved(), c.document) << c.name;
      continue;
    }
    ASSERT_NO_THROW(store.upsertUnprotected(c.incoming)) << c.name;
    const Json record = harness.saved()["privateContent"]["items"][0];
    // The group is checked in the saved document and again through the open store, so the two
    // cannot drift apart unnoticed.
    EXPECT_EQ(stringMember(record, "groupID"), c.group) << c.name;
    EXPECT_EQ(stringMember(*store.card("card"), "groupID"), c.group) << c.name;
  }
}

} // namespace
} // namespace zindle::card_validation_test
