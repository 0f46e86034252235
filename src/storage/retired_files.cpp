// Deferred removal of files that a saved document no longer needs. The lists live
// in the saved document itself, so a removal that fails, or never runs because
// the process ended, is retried by a later pass.
#include "storage/card_store.h"

#include "base/unicode.h"
#include "base/uuid.h"
#include "storage/card_store_internal.h"

#include <cerrno>

namespace zindle {
namespace {

using namespace store_detail;

constexpr const char* kAttachmentWarning =
    "카드는 저장됐지만 이전 암호화 첨부파일 정리가 남아 있어요. "
    "앱을 다시 열고 보호 카드를 열면 재시도해요.";
constexpr const char* kBackupWarning = "변경 사항은 저장됐지만 이전 암호화 복구 기록 정리가 남아 "
                                       "있어요. 앱을 다시 열고 보호 카드를 열면 재시도해요.";

enum class Removal { removed, failed };

// Removes `<entry><suffix>` from the storage folder; a file that is already gone
// counts as removed.
Removal removeStored(const Vault& vault, const std::string& entry, std::string_view suffix) {
  if (!isUuid(entry))
    return Removal::failed;
  try {
    const std::string path = vault.fileURL(entry + std::string(suffix));
    if (vault.fileSystem().unlink(path) == 0 || errno == ENOENT)
      return Removal::removed;
  } catch (const std::exception&) {
  }
  return Removal::failed;
}

// `state` with the list under `key` cut down to `staying`, and gone once empty.
StateDocument withRetiredList(StateDocument state, const char* key,
                              const std::vector<std::string>& staying) {
  if (staying.empty())
    state.erase(key);
  else
    state[key] = staying;
  return state;
}

} // namespace

void CardStore::retryRetiredAttachments() {
  cleanupWarning_.reset();
  const std::optional<std::vector<std::string>> listed =
      stringArrayMember(state_, "retiredAttachmentIDs");
  if (listed && !listed->empty()) {
    // A card list that cannot be read may still name any of these files.
    const Json* rawItems = member(content(), "items");
    const bool itemsReadable = !rawItems || isArrayOfObjects(*rawItems);
    const std::set<std::string> used = textValues(items(), "fileID");
    std::vector<std::string> staying;
    for (const std::string& id : *listed) {
      if (!itemsReadable) {
        staying.push_back(id);
        continue;
      }
      if (used.contains(canonicalKey(id)))
        continue;
      if (removeStored(vault_, id, ".file") == Removal::failed)
        staying.push_back(id);
    }
    if (staying != *listed) {
      StateDocument next = withRetiredList(state_, "retiredAttachmentIDs", staying);
      try {
        commit(std::move(next));
      } catch (const std::exception&) {
        // Removed files stay removed; the next pass drops their entries.
      }
    }
    if (!staying.empty())
      cleanupWarning_ = kAttachmentWarning;
  }
  retryRetiredProtectedBackups();
}

void CardStore::retryRetiredProtectedBackups() {
  const std::optional<std::vector<std::string>> listed =
      stringArrayMember(state_, "retiredProtectedBackupRefs");
  if (!listed || listed->empty())
    return;
  const Json* rawItems = member(content(), "items");
  const bool itemsReadable = !rawItems || isArrayOfObjects(*rawItems);
  const std::set<std::string> used = textValues(items(), "protectedRef");
  const std::optional<std::string> backup = stringMember(state_, "protectedBackupRef");
  std::vector<std::string> staying;
  for (const std::string& ref : *listed) {
    const bool inUse = !itemsReadable || used.contains(canonicalKey(ref)) ||
                       (backup && unicode::canonicallyEqual(*backup, ref));
    if (inUse || removeStored(vault_, ref, ".protected") == Removal::failed)
      staying.push_back(ref);
  }
  if (staying != *listed) {
    StateDocument next = withRetiredList(state_, "retiredProtectedBackupRefs", staying);
    try {
      commit(std::move(next));
    } catch (const std::exception&) {
    }
  }
  if (!staying.empty())
    cleanupWarning_ = cleanupWarning_ ? *cleanupWarning_ + " " + kBackupWarning : kBackupWarning;
}

} // namespace zindle
