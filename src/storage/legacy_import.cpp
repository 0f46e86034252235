#include "storage/legacy_import.h"

#include "base/crypto.h"
#include "base/revealed_json.h"
#include "base/uuid.h"
#include "platform/keychain.h"
#include "storage/card_store_internal.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <utility>

namespace zindle {
namespace {

using store_detail::isArrayOfObjects;

constexpr const char* kSameFolderText = "현재 저장소와 같은 폴더예요.";
constexpr const char* kOutsideText = "저장소 밖의 파일은 가져올 수 없어요.";
constexpr const char* kTooLargeText = "이전 저장소 파일이 너무 커요.";
constexpr const char* kSizeChangedText = "파일 크기 오류";
constexpr const char* kFormatText = "이전 저장 형식을 확인할 수 없어요.";
constexpr const char* kNewFormatText =
    "새 보호 형식의 저장소는 같은 서명과 키체인 접근 그룹을 가진 원래 앱에서 열어주세요. "
    "이 가져오기는 이전 형식 전환용이에요.";
constexpr const char* kCardText = "카드 형식 오류";
constexpr const char* kAttachmentText = "첨부파일 참조 오류";
constexpr const char* kClashText = "같은 이름의 첨부파일이 있어 가져오기를 중단했어요.";
constexpr const char* kOtherRecordsText =
    "현재 저장소에 그룹이나 일정 같은 기록이 있어요. 기존 기록을 덮어쓰지 않도록 빈 "
    "저장소에서만 가져올 수 있어요.";
constexpr const char* kMissingStateText =
    "선택한 폴더에 state.vault가 없어요. 이전 Tindlebox 저장 폴더를 선택해주세요.";
constexpr const char* kMissingAttachmentText = "카드의 첨부파일이 이전 저장소에 없어요.";
constexpr const char* kUnreadableText =
    "이전 저장소 파일을 읽을 수 없어요. 파일 권한을 확인해주세요.";
constexpr const char* kNotAFileText = "이전 저장소 파일이 일반 파일이 아니에요.";
constexpr std::string_view kStateFile = "state.vault";
constexpr std::string_view kAttachmentSuffix = ".file";

// Keys of `privateContent` other than the cards whose content an import would lose.
constexpr const char* kOverwrittenKeys[] = {"cardGroups", "calendar", "todos", "bookmarks",
                                            "clips"};

// Anything but nothing, null or an empty list or dictionary. A value of an
// unexpected type counts as something: it is not ours to drop.
bool holdsSomething(const Json* value) {
  if (!value || value->is_null())
    return false;
  return !value->is_structured() || !value->empty();
}

std::string fileIDOf(const std::string& name) {
  return name.substr(0, name.size() - kAttachmentSuffix.size());
}

// The text entries of the list under `key`, in stored order.
std::vector<std::string> textEntries(const Json& document, const char* key) {
  std::vector<std::string> entries;
  if (const Json* list = arrayMember(document, key))
    for (const Json& entry : *list)
      if (entry.is_string())
        entries.push_back(entry.get<std::string>());
  return entries;
}

// `document` with `extra` added to the list under `key`, sorted and without
// duplicates, as the retired lists are kept. Nothing to add leaves it as it is.
void addEntries(Json& document, const char* key, const std::vector<std::string>& extra) {
  if (extra.empty())
    return;
  std::set<std::string> entries(extra.begin(), extra.end());
  for (std::string& entry : textEntries(document, key))
    entries.insert(std::move(entry));
  document[key] = entries;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// A file of the older folder that could not be read, said so the user knows which
// and why: the C library's text is English and names no file.
Failure readFailure(std::string_view name, int err) {
  const bool missing = err == ENOENT || err == ENOTDIR;
  const char* text = !missing             ? kUnreadableText
                     : name == kStateFile ? kMissingStateText
                                          : kMissingAttachmentText;
  return Failure(kPosixErrorDomain, err, text);
}

} // namespace

LegacyImporter::LegacyImporter(CardStore& store, Keychain& keychain)
    : store_(store), keychain_(keychain) {}

LegacyImporter::~LegacyImporter() {
  // Legacy protected cards lie in the document in the clear.
  wipeJson(document_);
}

void LegacyImporter::requireEmptyStore(const CardStore& store, const std::string& cardsText) {
  // A card list that cannot be read may hold any number of cards.
  if (!store.writableItems().empty())
    throw Vault::failure(cardsText);
  const Json& content = store.content();
  for (const char* key : kOverwrittenKeys)
    if (holdsSomething(member(content, key)))
      throw Vault::failure(kOtherRecordsText);
  if (member(store.state(), "protectedBackupRef"))
    throw Vault::failure(kOtherRecordsText);
}

std::filesystem::path LegacyImporter::normalized(const std::filesystem::path& path) const {
  std::string resolved;
  if (store_.vault().fileSystem().realpath(path, resolved) != 0)
    throw posixFailure(errno);
  return std::filesystem::path(resolved).lexically_normal();
}

void LegacyImporter::read(const std::filesystem::path& chosen) {
  folder_ = normalized(chosen);
  if (folder_ == normalized(store_.vault().directory()))
    throw Vault::failure(kSameFolderText);
  // Older folders were always sealed under the release build's key, whatever this
  // build's own is, and a missing key is never made up.
  key_ = Vault::key(keychain_, kReleaseKeyService, true);

  SecretBytes plain = openFile(kStateFile, kMaxLegacyStateBytes);
  try {
    // Legacy protected values lie in the text in the clear. Text nested deeper than
    // the store can save again is refused here, before anything is written or locked.
    document_ = parseRevealedJson(plain.view());
  } catch (const Failure&) {
    throw Vault::failure(kFormatText);
  }
  checkRecords();
}

void LegacyImporter::checkRecords() {
  const Json* content = objectMember(document_, "privateContent");
  const Json* items = content ? arrayMember(*content, "items") : nullptr;
  if (!items || items->size() > kMaxLegacyRecords || !isArrayOfObjects(*items))
    throw Vault::failure(kFormatText);

  // A folder of the newer protected format is refused whatever else it holds.
  if (member(document_, "protectedBackupRef"))
    throw Vault::failure(kNewFormatText);
  for (const Json& record : *items)
    if (member(record, "protectedRef"))
      throw Vault::failure(kNewFormatText);

  // Each attachment is read and opened here and dropped again: only `write` keeps
  // one, and only while it writes it.
  for (const Json& record : *items) {
    const std::optional<std::string> id = stringMember(record, "id");
    const std::optional<std::string> type = stringMember(record, "type");
    if (!id || id->empty() || (type != "text" && type != "file"))
      throw Vault::failure(kCardText);
    if (type != "file")
      continue;
    const std::optional<std::string> fileID = stringMember(record, "fileID");
    if (!fileID || !isUuid(*fileID))
      throw Vault::failure(kAttachmentText);
    const std::string name = *fileID + std::string(kAttachmentSuffix);
    if (contains(attachments_, name))
      continue;
    openFile(name, kMaxLegacyFileBytes);
    attachments_.push_back(name);
  }
}

std::span<const std::uint8_t> LegacyImporter::readFile(std::string_view name, std::size_t maximum) {
  FileSystem& fs = store_.vault().fileSystem();
  std::string resolved;
  if (fs.realpath(folder_ / std::string(name), resolved) != 0)
    throw readFailure(name, errno);
  if (std::filesystem::path(resolved).parent_path() != folder_)
    throw Vault::failure(kOutsideText);

  // Without blocking, so that a FIFO answers at once instead of waiting for a writer.
  ScopedFd fd(fs, fs.open(resolved, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (!fd.valid())
    throw readFailure(name, errno);
  struct stat info {};
  if (fs.fstat(fd.get(), &info) != 0)
    throw readFailure(name, errno);
  if (!S_ISREG(info.st_mode))
    throw Failure(kPosixErrorDomain, S_ISDIR(info.st_mode) ? EISDIR : EINVAL, kNotAFileText);
  if (static_cast<std::uintmax_t>(info.st_size) > maximum)
    throw Vault::failure(kTooLargeText);

  // One byte past the limit is enough to know a file grew beyond it.
  Bytes& bytes = readBuffer_;
  bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), maximum) + 1);
  std::size_t total = 0;
  for (;;) {
    if (total == bytes.size()) {
      if (total > maximum)
        break;
      bytes.resize(std::min(bytes.size() * 2, maximum + 1));
    }
    const ssize_t n = fs.read(fd.get(), bytes.data() + total, bytes.size() - total);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw readFailure(name, errno);
    }
    if (n == 0)
      break;
    total += static_cast<std::size_t>(n);
  }
  if (total > maximum)
    throw Vault::failure(kSizeChangedText);
  return std::span(bytes).first(total);
}

SecretBytes LegacyImporter::openFile(std::string_view name, std::size_t maximum) {
  return openCombined(key_, readFile(name, maximum));
}

LegacyImporter::Outcome LegacyImporter::write() {
  const StateDocument original = store_.state();
  const std::vector<std::string> retiredBefore = textEntries(original, "retiredAttachmentIDs");

  std::vector<std::string> incoming;
  for (const std::string& name : attachments_)
    incoming.push_back(fileIDOf(name));
  StateDocument marked = original;
  addEntries(marked, "retiredAttachmentIDs", incoming);

  bool isMarked = false;
  std::vector<std::string> written;
  Outcome outcome;
  leftover_.reset();
  try {
    if (!incoming.empty()) {
      try {
        store_.vault().saveState(marked);
      } catch (const UnsyncedWrite&) {
        isMarked = true;
        throw;
      }
      isMarked = true;
    }
    for (const std::string& name : attachments_)
      writeAttachment(name, retiredBefore, written);

    // The lists of the current document go along, less the files that imported
    // cards own now; the entries added above were only for the time of the writes.
    std::vector<std::string> stillRetired;
    for (const std::string& id : retiredBefore)
      if (!contains(written, id + std::string(kAttachmentSuffix)))
        stillRetired.push_back(id);
    addEntries(document_, "retiredAttachmentIDs", stillRetired);
    addEntries(document_, "retiredProtectedBackupRefs",
               textEntries(original, "retiredProtectedBackupRefs"));
    try {
      store_.vault().saveState(document_);
    } catch (const UnsyncedWrite& unsynced) {
      // The document is in place and names every file written: nothing is undone.
      outcome.unsynced = unsynced;
    }
  } catch (...) {
    rollback(original, isMarked ? &marked : nullptr, written);
    throw;
  }
  outcome.document = std::move(document_);
  document_ = Json();
  return outcome;
}

void LegacyImporter::writeAttachment(const std::string& name,
                                     const std::vector<std::string>& retiredBefore,
                                     std::vector<std::string>& written) {
  Vault& vault = store_.vault();
  FileSystem& fs = vault.fileSystem();
  struct stat info {};
  if (fs.lstat(vault.directory() / name, &info) == 0) {
    // A file the current document gave up, and which no card owns since the store
    // is empty, is what an import that died midway left: it is replaced.
    if (!S_ISREG(info.st_mode) || !contains(retiredBefore, fileIDOf(name)))
      throw Vault::failure(kClashText);
  } else if (errno != ENOENT) {
    throw posixFailure(errno);
  }
  // The bytes may have changed since `read`: they are read and opened again.
  SecretBytes plain = openFile(name, kMaxLegacyFileBytes);
  try {
    vault.write(plain.span(), name);
  } catch (const UnsyncedWrite&) {
    written.push_back(name);
    throw;
  }
  written.push_back(name);
}

void LegacyImporter::rollback(const StateDocument& original, const StateDocument* marked,
                              const std::vector<std::string>& written) {
  Vault& vault = store_.vault();
  std::vector<std::string> left;
  for (const std::string& name : written)
    if (vault.fileSystem().unlink(vault.directory() / name) != 0 && errno != ENOENT)
      left.push_back(fileIDOf(name));
  if (!marked)
    return;
  // A file that could not be removed stays listed for cleanup.
  StateDocument restored = original;
  addEntries(restored, "retiredAttachmentIDs", left);
  try {
    store_.vault().saveState(restored);
  } catch (const UnsyncedWrite&) {
  } catch (const std::exception&) {
    // The document that lists the new files stays, and its cleanup removes them.
    leftover_ = *marked;
    return;
  }
  if (!left.empty())
    leftover_ = std::move(restored);
}

void LegacyImporter::keepLeftover() {
  if (std::optional<StateDocument> leftover = std::exchange(leftover_, std::nullopt))
    store_.adopt(std::move(*leftover));
}

} // namespace zindle
