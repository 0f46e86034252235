/*
 * Checks and normalizes what goes into a card record and reads back what was stored. Incoming data
 * is judged strictly and refused with a failure, while an outdated group in a stored record reads
 * as "no group" so that old cards stay usable. `validateCard` builds a new record without a source
 * bookmark, so a caller that saves it must settle the bookmark with `applySourceBookmark`. The
 * functions keep no state and work on the groups and items passed in.
 */
#include "storage/card_rules.h"

#include "base/base64.h"
#include "base/unicode.h"
#include "storage/card_store_internal.h"
#include "storage/file_name.h"
#include "storage/vault.h"

#include <algorithm>

namespace zindle::store_detail {
namespace {

constexpr std::size_t kMaxIdBytes = 160;
constexpr std::size_t kMaxTitleBytes = 10'000;
constexpr std::size_t kMaxValueBytes = 1'000'000;
constexpr std::size_t kMaxGroupNameCharacters = 64;
constexpr std::size_t kMaxGroupNameBytes = 256;
// Base64 turns each started group of 3 bytes into 4 characters: 1,048,576 bytes make 349,526
// groups, hence 1,398,104 characters. It must change together with `kMaxSourceBookmarkBytes`.
constexpr std::size_t kMaxBookmarkText = 1'398'104; // the Base64 length of the largest bookmark

constexpr const char* kCardMessage = "카드 형식 또는 크기가 올바르지 않아요.";
constexpr const char* kGroupMessage = "선택한 카드 그룹을 찾지 못했어요. 목록을 다시 확인해주세요.";
constexpr const char* kGroupNameMessage =
    "그룹 이름은 앞뒤 공백을 제외하고 1~64자, 256바이트 이내로 입력해주세요.";
constexpr const char* kFileNameMessage = "잘못된 첨부파일 이름이에요.";
constexpr const char* kDamagedBookmarkMessage = "원본 파일의 위치 정보가 손상되었어요.";

} // namespace

bool isValidCardId(std::string_view id) {
  return !id.empty() && id.size() <= kMaxIdBytes && !unicode::hasControlOrFormatCharacter(id);
}

std::optional<std::string> storedProtectedTitle(const Json& record) {
  const Json* version = member(record, "protectedTitleVersion");
  const bool versioned =
      version && version->is_number_integer() && version->get<std::int64_t>() == 1;
  // A record that refers to an envelope needs title version 1 for its title to count; a record
  // without a reference needs no version.
  if (member(record, "protectedRef") && !versioned)
    return std::nullopt;
  std::optional<std::string> title = stringMember(record, "title");
  if (!title || unicode::trimmed(*title).empty() || title->size() > kMaxTitleBytes)
    return std::nullopt;
  return title;
}

bool isValidGroup(const std::string& id, const std::vector<CardGroup>& groups) {
  return std::ranges::any_of(
      groups, [&id](const CardGroup& valid) { return unicode::canonicallyEqual(valid.id, id); });
}

// Unlike `validatedGroupID`, this does not throw: a missing, non-text or unknown group reads as an
// empty text, meaning ungrouped.
std::string storedGroupOf(const Json& record, const std::vector<CardGroup>& groups) {
  std::optional<std::string> group = stringMember(record, "groupID");
  return group && isValidGroup(*group, groups) ? std::move(*group) : std::string();
}

std::string groupName(std::string_view name) {
  // Ill-formed text would be stored with replacement characters in its place.
  if (!unicode::isValidUtf8(name))
    throw Vault::failure(kGroupNameMessage);
  // The limits apply to the trimmed, composed text that is returned, not to the input. An "e" with
  // a combining acute accent comes in as 3 bytes and counts as the 2 bytes of "é".
  std::string normalized = unicode::nfc(unicode::trimmed(name));
  if (normalized.empty() || normalized.size() > kMaxGroupNameBytes ||
      unicode::characterCount(normalized) > kMaxGroupNameCharacters)
    throw Vault::failure(kGroupNameMessage);
  return normalized;
}

std::string validatedGroupID(const Json& value, const std::vector<CardGroup>& groups) {
  if (!value.is_string())
    throw Vault::failure(kGroupMessage);
  const std::string& id = value.get_ref<const std::string&>();
  // An empty text is a valid choice that means "no group"; only a non-empty id has to match an
  // existing group.
  if (id.empty())
    return id;
  if (isValidGroup(id, groups))
    return id;
  throw Vault::failure(kGroupMessage);
}

// Copies only the members named here, so unknown keys of the incoming card are dropped. Presence
// and type are checked under any rules; the limits on id, title and value and the file-name check
// apply only to `CardRules::input`.
CardRecord validateCard(const Json& incoming, const std::vector<CardGroup>& groups,
                        const Json& storedItems, CardRules rules) {
  const bool input = rules == CardRules::input;
  // The texts are checked where they lie: a memo's value is revealed content,
  // and the only copy made of it is the one in the card returned.
  const Json* id = member(incoming, "id");
  if (!id || !id->is_string() || (input && !isValidCardId(id->get_ref<const std::string&>())))
    throw Vault::failure(kCardMessage);
  const Json* type = member(incoming, "type");
  if (!type || (*type != "text" && *type != "file"))
    throw Vault::failure(kCardMessage);
  const Json* title = member(incoming, "title");
  if (!title || !title->is_string())
    throw Vault::failure(kCardMessage);
  const std::string& titleText = title->get_ref<const std::string&>();
  if (input && (unicode::trimmed(titleText).empty() || titleText.size() > kMaxTitleBytes))
    throw Vault::failure(kCardMessage);
  const Json* value = member(incoming, "value");
  if (!value || !value->is_string() ||
      (input && value->get_ref<const std::string&>().size() > kMaxValueBytes))
    throw Vault::failure(kCardMessage);

  CardRecord card = {{"id", *id},
                     {"type", *type},
                     {"title", *title},
                     {"value", *value},
                     {"pinned", boolMember(incoming, "pinned")},
                     {"protected", boolMember(incoming, "protected")}};

  std::string group;
  // A group the caller names must exist, or the card is refused. If none is named, the stored
  // card's group is inherited, and only that one may be outdated.
  if (const Json* given = member(incoming, "groupID")) {
    group = validatedGroupID(*given, groups);
  } else if (const std::optional<std::size_t> stored =
                 recordIndex(storedItems, id->get_ref<const std::string&>())) {
    // Old or imported data may name a group that no longer exists. Such a card is
    // shown ungrouped, so it is saved ungrouped instead of becoming unsaveable.
    if (const Json* inherited = member(storedItems[*stored], "groupID")) {
      try {
        group = validatedGroupID(*inherited, groups);
      } catch (const Failure&) {
      }
    }
  }
  if (!group.empty())
    card["groupID"] = group;

  if (*type == "file") {
    // On a file card `value` holds the file name, so it must pass the file-name rule as well as
    // the size limit.
    if (input && !isFileName(value->get_ref<const std::string&>()))
      throw Vault::failure(kFileNameMessage);
    // A `fileID` that is not text is left out without an error; whether the card may keep a file
    // is for the caller to decide.
    if (const Json* fileID = member(incoming, "fileID"); fileID && fileID->is_string())
      card["fileID"] = *fileID;
  }
  return card;
}

void validateSourceBookmark(std::span<const std::uint8_t> bookmark) {
  if (bookmark.size() > kMaxSourceBookmarkBytes)
    throw Vault::failure("원본 파일의 위치 정보가 너무 커요.");
}

// Empty means that the card has no bookmark. One that is present but on the wrong card type, not
// text, too long or not Base64 throws, so damage is not mistaken for absence.
std::optional<Bytes> storedSourceBookmark(const Json& card) {
  const Json* stored = member(card, "sourceBookmark");
  if (!stored)
    return std::nullopt;
  if (stringMember(card, "type") != "file" || !stored->is_string())
    throw Vault::failure(kDamagedBookmarkMessage);
  const std::string& text = stored->get_ref<const std::string&>();
  // The length is checked before decoding, so an oversized text costs no decoding work.
  if (text.size() > kMaxBookmarkText)
    throw Vault::failure(kDamagedBookmarkMessage);
  std::optional<Bytes> bookmark = base64Decode(text);
  if (!bookmark)
    throw Vault::failure(kDamagedBookmarkMessage);
  validateSourceBookmark(*bookmark);
  return bookmark;
}

void applySourceBookmark(Json& card, const Json* previous, bool replacingAttachment,
                         std::optional<std::span<const std::uint8_t>> bookmark) {
  // Whatever bookmark the card brought along is removed first, so the result comes only from the
  // `bookmark` argument or the previous card.
  card.erase("sourceBookmark");
  if (stringMember(card, "type") != "file") {
    if (bookmark)
      throw Vault::failure("원본 파일 위치는 첨부파일 카드에만 저장할 수 있어요.");
    return;
  }
  if (bookmark) {
    validateSourceBookmark(*bookmark);
    card["sourceBookmark"] = base64Encode(*bookmark);
    return;
  }
  // A new attachment drops the old source.
  if (!previous || replacingAttachment)
    return;
  // The old bookmark is decoded and encoded again instead of copied, so a damaged one throws here
  // and is not carried into the new record.
  if (std::optional<Bytes> kept = storedSourceBookmark(*previous))
    card["sourceBookmark"] = base64Encode(*kept);
}

} // namespace zindle::store_detail
