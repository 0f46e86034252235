// What a card record, a group and a source bookmark are held to when the store
// writes them, and the tolerant reads of what it stored. Used by the store's own
// source files only.
#pragma once

#include "base/crypto.h"
#include "base/json.h"
#include "storage/card_record.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zindle::store_detail {

// 1 to 160 UTF-8 bytes without a character of category Cc or Cf.
bool isValidCardId(std::string_view id);

// The title of a protected record that may be shown without the protection key:
// the record's untrimmed title when it is legacy (no `protectedRef`) or carries
// `protectedTitleVersion` 1, is not blank and is at most 10,000 bytes.
std::optional<std::string> storedProtectedTitle(const Json& record);

// Whether `id` names one of `groups`.
bool isValidGroup(const std::string& id, const std::vector<CardGroup>& groups);

// The record's `groupID` when it names one of `groups`; otherwise "" (no group),
// as the public card shows it.
std::string storedGroupOf(const Json& record, const std::vector<CardGroup>& groups);

// A group name trimmed and in NFC, or a failure when it breaks the rule.
std::string groupName(std::string_view name);

// `value` as a card's group: "" (no group) or the id of one of `groups`.
std::string validatedGroupID(const Json& value, const std::vector<CardGroup>& groups);

// What a card is held to. `input`: everything a caller hands in to be saved.
// `stored`: what an earlier save wrote (a legacy record, an opened envelope),
// which keeps only the card's shape: older versions did not always hold today's
// limits on ids, titles, sizes and file names, and refusing such a card would
// lock its content away for good.
enum class CardRules { input, stored };

// The record to store for `incoming`. A card that names no group takes the group
// of the record under its id in `storedItems`, or none when that group is gone.
CardRecord validateCard(const Json& incoming, const std::vector<CardGroup>& groups,
                        const Json& storedItems, CardRules rules = CardRules::input);

void validateSourceBookmark(std::span<const std::uint8_t> bookmark);

// The decoded `sourceBookmark` of a stored file card; nothing when it has none.
std::optional<Bytes> storedSourceBookmark(const Json& card);

// Sets the card's `sourceBookmark`: `bookmark` when given; otherwise the one of
// `previous`, unless a new attachment replaces the file it pointed to.
void applySourceBookmark(Json& card, const Json* previous, bool replacingAttachment,
                         std::optional<std::span<const std::uint8_t>> bookmark);

} // namespace zindle::store_detail
