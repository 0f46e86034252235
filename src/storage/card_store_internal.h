// Helpers shared by the source files of CardStore; not part of its interface.
#pragma once

#include "base/crypto.h"
#include "base/json.h"
#include "base/secret_bytes.h"
#include "storage/card_store.h"

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zindle::store_detail {

inline constexpr const char* kReferenceMessage = "보호 데이터 식별자가 손상되었어요.";

// An array whose every element is an object: the only list of records that reads
// as what it holds.
bool isArrayOfObjects(const Json& value);

// 1 to 160 UTF-8 bytes without a character of category Cc or Cf.
bool isValidCardId(std::string_view id);

// The form under which ids are compared: canonically equivalent texts share it.
std::string canonicalKey(std::string_view text);

// The canonical keys of the text values of `key` across `records`.
std::set<std::string> textValues(const Json& records, std::string_view key);

// The title of a protected record that may be shown without the protection key:
// the record's untrimmed title when it is legacy (no `protectedRef`) or carries
// `protectedTitleVersion` 1, is not blank and is at most 10,000 bytes.
std::optional<std::string> storedProtectedTitle(const Json& record);

// Whether `id` names one of `groups`.
bool isValidGroup(const std::string& id, const std::vector<CardGroup>& groups);

// The record's `groupID` when it names one of `groups`; otherwise "" (no group),
// as the public card shows it.
std::string storedGroupOf(const Json& record, const std::vector<CardGroup>& groups);

// Protected, without a reference to an envelope: its content still lies in the
// state document, or (a reference that is not text) is gone. Either way the
// migration gives it an envelope.
bool isLegacyProtected(const Json& record);

// Carries the stored record's `groupID` over into `record` as it is: for writes
// that do not change a card's group, which then need no readable group list.
void keepStoredGroup(Json& record, const Json& stored);

// Moves revealed bytes into a SecretBytes, wiping the vector they came in.
SecretBytes intoSecret(Bytes& bytes);

inline std::optional<std::span<const std::uint8_t>>
spanOf(const std::optional<SecretBytes>& bytes) {
  if (!bytes)
    return std::nullopt;
  return bytes->span();
}

// Runs `commit`, then sets `keep` so that the files written for the document stay:
// also when the write could not be synced, for the store has adopted the document,
// which names them, all the same.
template <typename Commit> void commitKeeping(bool& keep, Commit commit) {
  try {
    commit();
  } catch (const UnsyncedWrite&) {
    keep = true;
    throw;
  }
  keep = true;
}

// Wipes a local that held revealed content when it goes out of scope.
struct JsonWiper {
  Json& value;
  ~JsonWiper() { wipeJson(value); }
};

} // namespace zindle::store_detail
