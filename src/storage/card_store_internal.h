// Helpers shared by the source files of CardStore; not part of its interface.
#pragma once

#include "base/crypto.h"
#include "base/json.h"
#include "base/secret_bytes.h"
#include "storage/card_rules.h"
#include "storage/card_store.h"
#include "storage/vault.h"

#include <functional>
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

// The form under which ids are compared: canonically equivalent texts share it.
std::string canonicalKey(std::string_view text);

// The index of the first record of `records` whose id equals `id`.
std::optional<std::size_t> recordIndex(const Json& records, std::string_view id);

// The canonical keys of the text values of `key` across `records`.
std::set<std::string> textValues(const Json& records, std::string_view key);

// Protected, without a reference to an envelope: its content still lies in the
// state document, or (a reference that is not text) is gone. Either way the
// migration gives it an envelope.
bool isLegacyProtected(const Json& record);

// Carries the stored record's `groupID` over into `record` as it is: for writes
// that do not change a card's group, which then need no readable group list.
void keepStoredGroup(Json& record, const Json& stored);

// What the page sees of a stored record under the valid `groups`.
Json publicCard(const Json& record, const std::vector<CardGroup>& groups);

// The decrypted attachment of a file card; nothing for a memo.
std::optional<Bytes> attachmentFor(const Vault& vault, const Json& record);

// The document as it stands, but for the items of its private content.
StateDocument documentWithoutItems(const StateDocument& state);

// Removes a file of the storage folder, ignoring every failure.
void removeQuietly(const Vault& vault, const std::string& name);

// Moves revealed bytes into a SecretBytes, wiping the vector they came in.
SecretBytes intoSecret(Bytes& bytes);

inline std::optional<std::span<const std::uint8_t>>
spanOf(const std::optional<SecretBytes>& bytes) {
  if (!bytes)
    return std::nullopt;
  return bytes->span();
}

// Wipes a local that held revealed content when it goes out of scope.
struct JsonWiper {
  Json& value;
  ~JsonWiper() { wipeJson(value); }
};

} // namespace zindle::store_detail

namespace zindle {

// The files a mutation writes before its document, and what follows the document's
// adoption. Each file is written on the storage queue, in order, by `put`, which
// owns what it writes (plain bytes, an envelope and its key) and lets go of it, to
// be wiped, once it has run; every file written is removed again unless the
// document that names it was put in place.
struct CardStore::Write {
  struct File {
    std::string name;
    std::function<void(Vault&)> put;
  };
  std::vector<File> files;
  // After the adoption of a document saved in full, on the main thread: the steps
  // that follow the commit. They tell `done` how the mutation ended, and throw
  // nothing: they run in the write's landing.
  std::function<void(StoreDone done)> after;

  // `plain`, sealed under the storage key, as the storage file `name`.
  void attachment(std::string name, SecretBytes plain);
};

} // namespace zindle
