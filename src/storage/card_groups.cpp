// Card groups: creating, renaming and deleting them, and moving cards between them.
#include "storage/card_store.h"

#include "base/unicode.h"
#include "base/uuid.h"
#include "storage/card_store_internal.h"

namespace zindle {
namespace {

using namespace store_detail;

// Checked only when a group is created, so at 200 groups renaming, deleting and moving still work.
// The refusal message repeats the number and must change with it.
constexpr std::size_t kMaxGroups = 200;
constexpr const char* kMoveListMessage = "이동할 카드 목록이 올바르지 않아요.";

// The first group whose id equals the text `id`.
std::optional<std::size_t> groupIndex(const std::vector<CardGroup>& groups, const Json* id) {
  // A missing or non-text id is treated like an unknown one, so the callers need only one "not
  // found" answer.
  if (!id || !id->is_string())
    return std::nullopt;
  for (std::size_t i = 0; i < groups.size(); ++i)
    if (unicode::canonicallyEqual(groups[i].id, id->get_ref<const std::string&>()))
      return i;
  return std::nullopt;
}

Json groupList(const std::vector<CardGroup>& groups) {
  Json list = Json::array();
  for (const CardGroup& group : groups)
    list.push_back(group.json());
  return list;
}

} // namespace

void CardStore::manageGroups(const Json& payload, StoreDone done) {
  mutate(std::move(done), [&](StoreDone done) { changeGroups(payload, std::move(done)); });
}

// Works on a local copy of the groups and runs the checks of an action before its commit, so an
// action refused by them changes nothing. An action outside the four handled below throws at the
// end.
void CardStore::changeGroups(const Json& payload, StoreDone done) {
  const std::optional<std::string> action = stringMember(payload, "action");
  if (!action)
    throw Vault::failure("그룹 작업이 올바르지 않아요.");
  // The validated list is what gets written back; a stored list that reads as
  // empty only because it is malformed must not be replaced by it.
  requireWritableContent();
  requireWritableGroups();
  std::vector<CardGroup> groups = this->groups();

  if (*action == "create" || *action == "rename") {
    const std::optional<std::string> given = stringMember(payload, "name");
    if (!given)
      throw Vault::failure("그룹 이름을 입력해주세요.");
    std::string name = groupName(*given);

    // Stays empty when a group is created. An empty optional equals no index, so the duplicate
    // check then compares every group, while a rename skips the group being renamed.
    std::optional<std::size_t> renamed;
    if (*action == "create") {
      if (groups.size() >= kMaxGroups)
        throw Vault::failure("그룹은 최대 200개까지 만들 수 있어요.");
    } else {
      renamed = groupIndex(groups, member(payload, "id"));
      if (!renamed)
        throw Vault::failure("이름을 바꿀 그룹을 찾지 못했어요.");
    }

    // Names are compared case-folded: "Work" is refused beside "work", yet a group "work" may
    // itself be renamed to "Work".
    const std::string folded = unicode::caseFolded(name);
    for (std::size_t i = 0; i < groups.size(); ++i)
      if (i != renamed && unicode::caseFolded(groups[i].name) == folded)
        throw Vault::failure("같은 이름의 그룹이 이미 있어요.");

    if (renamed)
      groups[*renamed].name = std::move(name);
    else
      groups.push_back({makeUuid(), std::move(name)});
    // Only the list of groups changes: the document is written again as it
    // stands, without copying its cards.
    if (!storedItemArray()) {
      // Without an item array there are no records to plan for, so the whole document is copied
      // and committed directly.
      StateDocument next = state_;
      next["privateContent"]["cardGroups"] = groupList(groups);
      return commit(std::move(next), {}, std::move(done));
    }
    commitItems(unchangedItems(), {}, std::move(done), [&](StateDocument& next) {
      next = documentWithoutItems(state_);
      next["privateContent"]["cardGroups"] = groupList(groups);
    });
    return;
  }

  if (*action == "delete") {
    const std::optional<std::size_t> index = groupIndex(groups, member(payload, "id"));
    if (!index)
      throw Vault::failure("삭제할 그룹을 찾지 못했어요.");
    // The id is copied first because `erase` destroys or overwrites the element that holds it, and
    // the loop below still needs it.
    const std::string deleted = groups[*index].id;
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(*index));

    const Json& stored = writableItems();
    // The plan has one entry per stored record, and only cards of the deleted group get a new one.
    // With three cards of which the second is in the group, entries 0 and 2 stay as they are and
    // entry 1 becomes a copy without `groupID`.
    std::vector<ItemSource> plan = unchangedItems();
    for (std::size_t i = 0; i < stored.size(); ++i)
      if (std::optional<std::string> group = stringMember(stored[i], "groupID");
          group && unicode::canonicallyEqual(*group, deleted)) {
        CardRecord record = stored[i];
        record.erase("groupID");
        plan[i] = std::move(record);
      }
    // The shorter group list goes into the same commit as the changed cards, so the saved document
    // does not hold one without the other.
    commitItems(std::move(plan), {}, std::move(done), [&](StateDocument& next) {
      next["privateContent"]["cardGroups"] = groupList(groups);
    });
    return;
  }

  if (*action == "move") {
    const Json& stored = writableItems();
    const Json* ids = arrayMember(payload, "ids");
    if (!ids || ids->empty())
      throw Vault::failure(kMoveListMessage);
    // `listed` refuses the same text twice, while `moving` holds the canonical keys that stored
    // ids are matched by. Two spellings with one key therefore pass and count as one card.
    std::set<std::string> listed, moving;
    for (const Json& id : *ids) {
      if (!id.is_string() || !isValidCardId(id.get_ref<const std::string&>()) ||
          !listed.insert(id.get<std::string>()).second)
        throw Vault::failure(kMoveListMessage);
      moving.insert(canonicalKey(id.get_ref<const std::string&>()));
    }
    // The key must be present even when cards leave their group: an empty text means "no group",
    // whereas a missing key is an error.
    const Json* target = member(payload, "groupID");
    if (!target)
      throw Vault::failure(kMoveListMessage);
    const std::string groupID = validatedGroupID(*target, groups);

    // Each requested id must exist before the plan is made, so a list with one unknown card moves
    // none of the others.
    const std::set<std::string> present = textValues(stored, "id");
    for (const Json& id : *ids)
      if (!present.contains(canonicalKey(id.get_ref<const std::string&>())))
        throw Vault::failure("이동할 카드를 찾지 못했어요.");

    std::vector<ItemSource> plan = unchangedItems();
    for (std::size_t i = 0; i < stored.size(); ++i) {
      const std::optional<std::string> id = stringMember(stored[i], "id");
      // Matching goes by key over all stored records, so records that repeat an id move together.
      if (!id || !moving.contains(canonicalKey(*id)))
        continue;
      CardRecord record = stored[i];
      // Being in no group is stored as the absence of `groupID`, not as an empty text.
      if (groupID.empty())
        record.erase("groupID");
      else
        record["groupID"] = groupID;
      plan[i] = std::move(record);
    }
    commitItems(std::move(plan), {}, std::move(done));
    return;
  }

  throw Vault::failure("지원하지 않는 그룹 작업이에요.");
}

} // namespace zindle
