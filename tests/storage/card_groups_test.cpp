/*
 * Tests CardStore::manageGroups, which takes a JSON payload with the action create, rename, delete
 * or move and edits the group list and the groupID of cards in the stored document. A test opens a
 * StoreHarness on a document, sends payloads and compares the state in memory with what was saved.
 * A refused or failed action must leave both as they were. Table cases start from a freshly opened
 * document and hold either the expected outcome or the expected error text. The last tests cover
 * malformed stored lists and the placeholders of protected cards.
 */
#include "storage/card_store.h"

#include "base/uuid.h"
#include "support/card_documents.h"
#include "support/store_harness.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zindle::card_groups_test {
namespace {

using test::expectUserFailure;
using test::StoreHarness;

// Both ids are in canonical upper-case form. Group ids are matched exactly when cards are moved,
// so the lower-case spelling of kWork is refused there.
constexpr const char* kWork = "6F1D2C3B-0000-4000-8000-000000000001";
constexpr const char* kCafe = "6F1D2C3B-0000-4000-8000-000000000002";
constexpr const char* kNameRule =
    "그룹 이름은 앞뒤 공백을 제외하고 1~64자, 256바이트 이내로 입력해주세요.";
constexpr const char* kClash = "같은 이름의 그룹이 이미 있어요.";
constexpr const char* kMoveList = "이동할 카드 목록이 올바르지 않아요.";
constexpr const char* kGroupMissing = "선택한 카드 그룹을 찾지 못했어요. 목록을 다시 확인해주세요.";
constexpr const char* kDamaged =
    "저장된 카드 정보가 손상되어 변경하지 않았어요. 원본 데이터를 유지했어요.";

// Builds an entry with exactly these two keys, so comparing a saved entry with it also shows that
// no other key was kept.
Json group(const std::string& id, const std::string& name) {
  return {{"id", id}, {"name", name}};
}

// A memo with the body "본문".
Json memo(const std::string& id, Json extra = Json::object()) {
  return test::memo(id, "본문", std::move(extra));
}

Json documentWith(Json groups, Json items = Json::array()) {
  return {{"privateContent", {{"cardGroups", std::move(groups)}, {"items", std::move(items)}}}};
}

// Work and Café, with cards in each, in none, and one whose group is not text.
Json usualDocument() {
  // The order of the items matters, because the move cases list the expected groups in the order
  // a, b, c, d, e, Café. The last id is written with a precomposed é, so that a decomposed
  // spelling can be tried against it.
  return documentWith({group(kWork, "Work"), group(kCafe, "Caf\u00e9")},
                      {memo("a", {{"groupID", kWork}}), memo("b"), memo("c", {{"groupID", kCafe}}),
                       memo("d", {{"groupID", kWork}, {"pinned", true}}),
                       memo("e", {{"groupID", 5}}), memo("Caf\u00e9")});
}

// Names, and the ids for delete and move, are passed as Json rather than text, so that cases can
// also send numbers, null or a wrong kind of list.
Json create(const Json& name) {
  return {{"action", "create"}, {"name", name}};
}
Json rename(const std::string& id, const Json& name) {
  return {{"action", "rename"}, {"id", id}, {"name", name}};
}
Json remove(const Json& id) {
  return {{"action", "delete"}, {"id", id}};
}
Json move(const Json& ids, const Json& groupID) {
  return {{"action", "move"}, {"ids", ids}, {"groupID", groupID}};
}

std::vector<std::string> groupNames(const Json& document) {
  std::vector<std::string> names;
  for (const Json& entry : document["privateContent"]["cardGroups"])
    names.push_back(entry.value("name", "?"));
  return names;
}

std::string repeated(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += unit;
  return out;
}

// Expects the refusal `text`, with the store and state.vault as they were.
void expectRefused(StoreHarness& harness, const Json& payload, const std::string& text) {
  // By default dump throws on ill-formed UTF-8, and the name "Work\xff" passes through here. The
  // replace handler keeps the trace from failing before the store is even called.
  SCOPED_TRACE(payload.dump(-1, ' ', false, Json::error_handler_t::replace));
  // A copy taken before the call. Comparing whole documents catches a partial change anywhere, not
  // just in the field the action is about.
  const Json before = harness.store().state();
  expectUserFailure([&] { harness.store().manageGroups(payload); }, text);
  EXPECT_EQ(harness.store().state(), before);
  EXPECT_EQ(harness.saved(), before);
}

TEST(CardGroups, CreatingChecksTheNameAndItsClashes) {
  // Four emoji of 4 bytes and three joiners of 3 bytes make 25 bytes that count as one character.
  // Eleven of them are only 11 characters but 275 bytes, so the limit of 256 bytes refuses them.
  // Likewise 64 plain emoji take exactly 256 bytes and pass, while 64 with a modifier take 512.
  const std::string family = "\U0001F468\u200d\U0001F469\u200d\U0001F467\u200d\U0001F466";
  struct Case {
    const char* what;
    Json name;
    // The type held decides how a case is judged. A bare literal becomes the const char*
    // alternative and so means an error, which is why accepted names are wrapped in std::string.
    std::variant<std::string, const char*> result; // the stored name, or the error
  } cases[] = {
      {"trimmed", " \n Home\t", std::string("Home")},
      {"inner white space kept", "Side  project", std::string("Side  project")},
      {"normalized", "Na\u0308he", std::string("N\u00e4he")},
      {"64 three-byte characters", repeated("가", 64), repeated("가", 64)},
      {"65 characters", repeated("가", 65), kNameRule},
      {"64 four-byte emoji, 256 bytes", repeated("\U0001F600", 64), repeated("\U0001F600", 64)},
      {"64 emoji with modifiers", repeated("\U0001F44D\U0001F3FD", 64), kNameRule},
      {"a joined family is one character", family, family},
      {"11 families, 275 bytes", repeated(family, 11), kNameRule},
      {"blank", " \t\n\u3000", kNameRule},
      {"empty", "", kNameRule},
      {"ill-formed UTF-8", "Work\xff", kNameRule},
      {"not text", 7, "그룹 이름을 입력해주세요."},
      {"absent", nullptr, "그룹 이름을 입력해주세요."},
      {"another case", "work", kClash},
      {"upper case with its accent", "CAF\u00c9", kClash},
      {"decomposed", "cafe\u0301", kClash},
      {"padded", "  WORK ", kClash},
      {"without the accent", "Cafe", std::string("Cafe")},
  };
  for (const auto& c : cases) {
    StoreHarness harness;
    CardStore& store = harness.open(usualDocument());
    Json payload = create(c.name);
    // A null name in the table stands for an absent key, so the key is removed rather than sent as
    // null.
    if (c.name.is_null())
      payload.erase("name");
    if (const char* const* error = std::get_if<const char*>(&c.result)) {
      expectRefused(harness, payload, *error);
      continue;
    }
    ASSERT_NO_THROW(store.manageGroups(payload)) << c.what;
    const Json saved = harness.saved();
    EXPECT_EQ(store.state(), saved) << c.what;
    const Json& groups = saved["privateContent"]["cardGroups"];
    // The two groups of the usual document plus the new one, which is added at the end, at index
    // 2.
    ASSERT_EQ(groups.size(), 3u) << c.what;
    EXPECT_EQ(groups[2]["name"], std::get<std::string>(c.result)) << c.what;
    // The new id is not known in advance, so the check is that canonicalUuid returns it unchanged.
    EXPECT_EQ(canonicalUuid(groups[2]["id"].get<std::string>()), groups[2]["id"]) << c.what;
    EXPECT_EQ(saved["privateContent"]["items"], usualDocument()["privateContent"]["items"]);
  }

  // Cafe, once created, clashes with cafe.
  StoreHarness harness;
  // Case is ignored in the comparison but accents are not: "Cafe" is accepted beside "Café", and
  // only then does "cafe" meet a clash. This also shows that a group just created takes part in
  // the next check.
  CardStore& store = harness.open(usualDocument());
  store.manageGroups(create("Cafe"));
  expectRefused(harness, create("cafe"), kClash);
}

TEST(CardGroups, RenamingKeepsThePlaceAndSkipsItself) {
  struct Case {
    Json payload;
    // Names are listed in stored order, so a renamed group that changed places would show. " WORK
    // " is accepted for kWork because the only group it resembles is the one being renamed, while
    // "work" for kCafe clashes with another.
    std::variant<std::vector<std::string>, const char*> result; // names afterwards, or error
  } cases[] = {
      {rename(kWork, "Home"), std::vector<std::string>{"Home", "Caf\u00e9"}},
      {rename(kWork, "Work"), std::vector<std::string>{"Work", "Caf\u00e9"}},
      {rename(kWork, " WORK "), std::vector<std::string>{"WORK", "Caf\u00e9"}},
      {rename(kCafe, "Cafe"), std::vector<std::string>{"Work", "Cafe"}},
      {rename(kCafe, "work"), kClash},
      {rename(kCafe, "  "), kNameRule},
      {rename("6F1D2C3B-0000-4000-8000-0000000000FF", "Home"), "이름을 바꿀 그룹을 찾지 못했어요."},
      {rename(std::string(kWork).replace(0, 1, "6f"), "Home"), "이름을 바꿀 그룹을 찾지 못했어요."},
      {{{"action", "rename"}, {"name", "Home"}}, "이름을 바꿀 그룹을 찾지 못했어요."},
      {{{"action", "rename"}, {"id", 1}, {"name", "Home"}}, "이름을 바꿀 그룹을 찾지 못했어요."},
      // The name is checked before the group is looked up.
      {rename("missing", ""), kNameRule},
  };
  for (const auto& c : cases) {
    StoreHarness harness;
    CardStore& store = harness.open(usualDocument());
    if (const char* const* error = std::get_if<const char*>(&c.result)) {
      expectRefused(harness, c.payload, *error);
      continue;
    }
    ASSERT_NO_THROW(store.manageGroups(c.payload)) << c.payload.dump();
    EXPECT_EQ(groupNames(harness.saved()), std::get<std::vector<std::string>>(c.result));
    // Holds in every accepted case, also when the second group is renamed: the first entry keeps
    // its id and its position.
    EXPECT_EQ(harness.saved()["privateContent"]["cardGroups"][0]["id"], kWork);
    EXPECT_EQ(store.state(), harness.saved());
  }
}

TEST(CardGroups, DeletingUngroupsItsCardsInPlace) {
  StoreHarness harness;
  CardStore& store = harness.open(usualDocument());
  // Json() stands for a request without an id; it is sent as a payload that lacks the key, not as
  // one holding null.
  for (const Json& id : {Json("6F1D2C3B-0000-4000-8000-0000000000FF"), Json(5), Json()})
    expectRefused(harness, id.is_null() ? Json{{"action", "delete"}} : remove(id),
                  "삭제할 그룹을 찾지 못했어요.");

  store.manageGroups(remove(kWork));
  // Cards a and d lose the groupID key altogether rather than keeping an empty one. The order of
  // the cards, the pin of d, the group of c and the number held by e all stay.
  const Json saved = harness.saved();
  EXPECT_EQ(saved["privateContent"]["cardGroups"], Json::array({group(kCafe, "Caf\u00e9")}));
  EXPECT_EQ(
      saved["privateContent"]["items"],
      Json::array({memo("a"), memo("b"), memo("c", {{"groupID", kCafe}}),
                   memo("d", {{"pinned", true}}), memo("e", {{"groupID", 5}}), memo("Caf\u00e9")}));
  EXPECT_EQ(store.state(), saved);
}

TEST(CardGroups, WritingTheListDropsInvalidEntriesButMovingLeavesItAlone) {
  // Two of these five entries are valid. The first is trimmed to "Work" and the last is normalized
  // to a precomposed é and loses its color. The others go because of a bad id, an id already used
  // and a blank name.
  const Json stored = documentWith({group(kWork, " Work\n"),
                                    group("not-a-uuid", "Bad"),
                                    group(kWork, "Repeated id"),
                                    group("6F1D2C3B-0000-4000-8000-000000000003", "   "),
                                    {{"id", kCafe}, {"name", "Cafe\u0301"}, {"color", "red"}}},
                                   {memo("a")});
  const Json cleaned = Json::array({group(kWork, "Work"), group(kCafe, "Caf\u00e9")});
  // The rename gives Café the name it already has once normalized, so the cleaned list alone is
  // what must be saved. Deleting leaves only the second cleaned entry, and creating adds a third.
  for (const Json& payload : {rename(kCafe, "Caf\u00e9"), remove(kWork), create("New")}) {
    StoreHarness harness;
    CardStore& store = harness.open(stored);
    store.manageGroups(payload);
    Json expected = cleaned;
    if (payload["action"] == "delete")
      expected.erase(0);
    // The id of a new group is generated, so it is taken from the saved result and only its place
    // and name are really compared.
    if (payload["action"] == "create")
      expected.push_back(group(
          harness.saved()["privateContent"]["cardGroups"][2]["id"].get<std::string>(), "New"));
    EXPECT_EQ(harness.saved()["privateContent"]["cardGroups"], expected) << payload.dump();
  }

  StoreHarness harness;
  CardStore& store = harness.open(stored);
  // Moving changes the cards and not the list, so the invalid entries stay as stored. The target
  // is found even though its own entry has a decomposed name and an extra key.
  store.manageGroups(move({"a"}, kCafe));
  EXPECT_EQ(harness.saved()["privateContent"]["cardGroups"],
            stored["privateContent"]["cardGroups"]);
  EXPECT_EQ(harness.saved()["privateContent"]["items"][0]["groupID"], kCafe);
}

TEST(CardGroups, TheCapCountsValidGroupsOnly) {
  // Builds a document with the given number of valid groups and four entries that do not count. At
  // least one valid group is needed, because the "Same id" entry borrows the id of the first.
  auto documentOf = [](int valid) {
    Json groups = Json::array();
    for (int i = 0; i < valid; ++i)
      groups.push_back(group(makeUuid(), "Group " + std::to_string(i)));
    // None of these counts.
    groups.push_back(group("not-a-uuid", "Bad id"));
    groups.push_back(group(makeUuid(), " "));
    groups.push_back(group(groups[0]["id"].get<std::string>(), "Same id"));
    groups.push_back({{"id", makeUuid()}, {"name", 200}});
    return documentWith(std::move(groups), {memo("a")});
  };

  StoreHarness below;
  // The stored list has 203 entries, 199 of them valid, so one more group fits. The write also
  // drops the four invalid ones, which leaves 200 and not 204.
  below.open(documentOf(199)).manageGroups(create("One more"));
  EXPECT_EQ(below.saved()["privateContent"]["cardGroups"].size(), 200u);
  expectRefused(below, create("Two more"), "그룹은 최대 200개까지 만들 수 있어요.");
  // The name is checked first.
  expectRefused(below, create(""), kNameRule);

  StoreHarness full;
  CardStore& store = full.open(documentOf(200));
  // The list is full at 200 valid groups, before any write has cleaned it.
  expectRefused(full, create("Another"), "그룹은 최대 200개까지 만들 수 있어요.");
  const std::string first = store.groups()[0].id, second = store.groups()[1].id;
  // Only creating is held back by the cap: renaming, moving and deleting work on a full list.
  // Deleting one brings it to 199, which makes room for exactly one more.
  store.manageGroups(rename(first, "Renamed"));
  store.manageGroups(move({"a"}, second));
  store.manageGroups(remove(second));
  EXPECT_EQ(store.groups().size(), 199u);
  store.manageGroups(create("Another"));
  EXPECT_EQ(store.groups().size(), 200u);
}

TEST(CardGroups, MovingIsAllOrNothing) {
  // The id holds an invisible zero-width space between a and b. The escape takes exactly four
  // hexadecimal digits, so the last b is a letter of its own.
  const std::string control = "a\u200bb";
  struct Case {
    const char* what;
    Json payload;
    // Accepted cases list one group for each item in stored order, the card Café last. An empty
    // string means no group, and the number held by card e appears as "5".
    std::variant<std::vector<std::string>, const char*> result; // groups of a..e, or error
  } cases[] = {
      {"into a group", move({"b", "c"}, kWork),
       std::vector<std::string>{kWork, kWork, kWork, kWork, "5", ""}},
      {"out of every group", move({"a", "c", "e"}, ""),
       std::vector<std::string>{"", "", "", kWork, "", ""}},
      {"into another group", move({"b"}, kCafe),
       std::vector<std::string>{kWork, kCafe, kCafe, kWork, "5", ""}},
      {"a canonically equivalent id", move({"Cafe\u0301"}, kWork),
       std::vector<std::string>{kWork, "", kCafe, kWork, "5", kWork}},
      {"no ids", {{"action", "move"}, {"groupID", kWork}}, kMoveList},
      {"an empty list", move(Json::array(), kWork), kMoveList},
      {"ids not a list", move("a", kWork), kMoveList},
      {"an id not text", move({"a", 1}, kWork), kMoveList},
      {"an empty id", move({"a", ""}, kWork), kMoveList},
      {"an id of 161 bytes", move({"a", std::string(161, 'x')}, kWork), kMoveList},
      {"an id with a format character", move({"a", control}, kWork), kMoveList},
      {"an id twice", move({"a", "b", "a"}, kWork), kMoveList},
      {"no groupID", {{"action", "move"}, {"ids", {"a"}}}, kMoveList},
      {"an unknown group", move({"a"}, "6F1D2C3B-0000-4000-8000-0000000000FF"), kGroupMissing},
      {"a group id in another case", move({"a"}, "6f1d2c3b-0000-4000-8000-000000000001"),
       kGroupMissing},
      {"a group that is not text", move({"a"}, nullptr), kGroupMissing},
      {"one id without a card", move({"a", "b", "missing", "c"}, kCafe),
       "이동할 카드를 찾지 못했어요."},
      // The checks run in order: the list before the group before the cards.
      {"a repeated id and an unknown group", move({"a", "a"}, "x"), kMoveList},
      {"an unknown group and card", move({"missing"}, "x"), kGroupMissing},
  };
  for (const auto& c : cases) {
    StoreHarness harness;
    CardStore& store = harness.open(usualDocument());
    // expectRefused compares the whole document, so an id without a card in third place must not
    // leave a and b already moved.
    if (const char* const* error = std::get_if<const char*>(&c.result)) {
      expectRefused(harness, c.payload, *error);
      continue;
    }
    ASSERT_NO_THROW(store.manageGroups(c.payload)) << c.what;
    const Json saved = harness.saved();
    std::vector<std::string> groups;
    for (const Json& item : saved["privateContent"]["items"]) {
      // A missing groupID reads as an empty string, text as itself and other types as their JSON
      // text, so that cards with odd values can be compared in one list of strings.
      const Json* value = member(item, "groupID");
      groups.push_back(!value               ? ""
                       : value->is_string() ? value->get<std::string>()
                                            : value->dump());
    }
    EXPECT_EQ(groups, std::get<std::vector<std::string>>(c.result)) << c.what;
    // Item 3 is card d, the pinned one. Setting the group of a card must not disturb its other
    // keys.
    EXPECT_EQ(saved["privateContent"]["items"][3]["pinned"], true) << c.what;
    EXPECT_EQ(saved["privateContent"]["cardGroups"],
              usualDocument()["privateContent"]["cardGroups"]);
    EXPECT_EQ(store.state(), saved) << c.what;
  }
}

TEST(CardGroups, ActionsAreNamedExactly) {
  StoreHarness harness;
  harness.open(usualDocument());
  // A payload that is no object, or whose action is absent or not text, gets a different message
  // from an action that is text but unknown.
  for (const Json& payload : {Json::object(), Json{{"action", 1}}, Json("create"), Json()})
    expectRefused(harness, payload, "그룹 작업이 올바르지 않아요.");
  // The name is valid here, so only the action can be at fault. "Create" shows that case matters.
  for (const char* action : {"Create", "reorder", ""})
    expectRefused(harness, {{"action", action}, {"name", "New"}}, "지원하지 않는 그룹 작업이에요.");
}

TEST(CardGroups, AFailedSaveChangesNothing) {
  // Each action is tried with the save done in place and on the storage queue, since a failure
  // reaches the caller by a different route in each.
  for (const test::Writes writes : test::kBothWays) {
    for (const Json& payload :
         {create("New"), rename(kCafe, "Cafe"), remove(kWork), move({"b", "c"}, kWork)}) {
      SCOPED_TRACE(payload.dump());
      SCOPED_TRACE(writes == test::Writes::inPlace ? "in place" : "on the storage queue");
      StoreHarness harness(writes);
      CardStore& store = harness.open(usualDocument());
      const auto files = harness.files();
      const Json state = store.state();
      const auto manage = [&] {
        // The callback form lets one lambda serve both ways of writing. The checks below rely on
        // complete throwing the Failure of a save that did not succeed.
        harness.complete([&](StoreDone done) { store.manageGroups(payload, done); });
      };

      // The fault is set only after the document was opened, so it meets the save made by the
      // action. The files are compared as well as the state, so nothing extra may be left on disk.
      harness.fileSystem().failAt("rename", EIO);
      EXPECT_THROW(manage(), Failure);
      EXPECT_EQ(store.state(), state);
      EXPECT_EQ(harness.files(), files);

      // The same payload must now succeed on the same store. Had the failed attempt left its group
      // in memory, creating "New" again would be refused as a clash.
      harness.fileSystem().clear();
      ASSERT_NO_THROW(manage());
      EXPECT_NE(store.state(), state);
      EXPECT_EQ(store.state(), harness.saved());
    }
  }
}

// A list that reads as empty only because it is malformed is never written back.
TEST(CardGroups, MalformedListsAreNeverOverwritten) {
  const Json work = group(kWork, "Work");
  struct Case {
    const char* what;
    Json content;
    // The positions match the order of payloads below. With a bad entry among the items, create
    // and rename still pass because they need only the group list, while delete and move have to
    // edit the items and are refused.
    std::array<bool, 4> refused; // create, rename, delete, move
  } cases[] = {
      {"groups holding a number",
       {{"cardGroups", {work, 2}}, {"items", {memo("a")}}},
       {true, true, true, true}},
      {"groups as an object",
       {{"cardGroups", work}, {"items", {memo("a")}}},
       {true, true, true, true}},
      {"items holding a string",
       {{"cardGroups", {work}}, {"items", {memo("a"), "x"}}},
       {false, false, true, true}},
      {"content as a string", "x", {true, true, true, true}},
  };
  const Json payloads[] = {create("New"), rename(kWork, "Home"), remove(kWork), move({"a"}, "")};
  for (const auto& c : cases) {
    for (std::size_t m = 0; m < std::size(payloads); ++m) {
      StoreHarness harness;
      const Json document = {{"privateContent", c.content}};
      CardStore& store = harness.open(document);
      if (c.refused[m]) {
        expectRefused(harness, payloads[m], kDamaged);
        continue;
      }
      ASSERT_NO_THROW(store.manageGroups(payloads[m])) << c.what << " " << m;
      // Reached only by create and rename in the case of items holding a string: the odd entry "x"
      // must be saved back just as it was.
      EXPECT_EQ(harness.saved()["privateContent"]["items"], c.content["items"]) << c.what;
    }
  }
}

// Rewriting a protected card's placeholder for its title or its source bookmark does
// not move the card: its group stays as stored, also when the group list cannot be
// read and resolving it would find nothing.
TEST(CardGroups, RewritingAPlaceholderForAnotherReasonKeepsItsGroup) {
  // One key protects the card and later serves both writes, which need it to work on the protected
  // content.
  const SecretBytes key = randomKey();
  const char* kGone = "6F1D2C3B-0000-4000-8000-0000000000FF";
  struct Case {
    const char* what;
    Json groups;
    std::string stored; // the placeholder's groupID
  } cases[] = {
      {"groups holding a number", Json::array({group(kWork, "Work"), 2}), kWork},
      {"groups as an object", group(kWork, "Work"), kWork},
      {"a group that no longer exists", Json::array({group(kWork, "Work")}), kGone},
  };
  // Two ways to rewrite the placeholder that have nothing to do with its group. The backfill must
  // return true, otherwise the test could pass without any rewrite having taken place.
  const std::function<void(CardStore&)> writes[] = {
      [&](CardStore& store) {
        EXPECT_TRUE(store.protectedCards().backfillProtectedTitle("f", key));
      },
      [&](CardStore& store) { store.setSourceBookmark("f", test::bytesOf("원본"), &key); },
  };
  for (const auto& c : cases) {
    for (const auto& write : writes) {
      SCOPED_TRACE(c.what);
      StoreHarness harness;
      // The card is protected while the group list is still sound. Only then is the saved document
      // altered and opened again, so that the write under test is the first to meet the bad list.
      harness.open(documentWith({group(kWork, "Work")}));
      harness.store().protectedCards().protectCard(test::fileCard("f", "", {{"groupID", kWork}}),
                                                   CardStore::ByteSpan(test::bytesOf("첨부")), key);
      Json document = harness.saved();
      Json& placeholder = document["privateContent"]["items"][0];
      // Removing this key gives backfillProtectedTitle something to do for the card.
      placeholder.erase("protectedTitleVersion");
      placeholder["groupID"] = c.stored;
      document["privateContent"]["cardGroups"] = c.groups;
      CardStore& store = harness.open(document);

      write(store);
      const Json saved = harness.saved();
      // In the last case no group has the stored id, yet the id must still be there. The group
      // list is compared too, so this write may not clean or replace a malformed one.
      EXPECT_EQ(saved["privateContent"]["items"][0].value("groupID", ""), c.stored);
      EXPECT_EQ(saved["privateContent"]["cardGroups"], c.groups);
    }
  }
}

} // namespace
} // namespace zindle::card_groups_test
