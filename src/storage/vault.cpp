/*
 * Keeps encrypted files in one owner-only folder, sealed under a single key taken from the
 * keychain. Names are checked by fileURL before a path is used. Writes end in writeDurably, which
 * fills a temporary file, syncs it, renames it over the target and syncs the folder, so a reader
 * finds either the old file or the new one, whole. Reads go through readSealed, where only a
 * missing file counts as absent and other failures throw. The state document is sealed piece by
 * piece on saving, and checked for depth and shape on loading.
 */
#include "storage/vault.h"

#include "base/uuid.h"
#include "platform/keychain.h"

#include <cerrno>
#include <fcntl.h>

namespace zindle {
namespace {

// There is no slash, so a name made of these cannot point outside the folder. "." and ".." do pass
// this set and are refused separately in isStorageName.
constexpr std::string_view kStorageNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-";

bool isDirectory(const struct stat& info) {
  return S_ISDIR(info.st_mode);
}

} // namespace

Vault::Vault(std::filesystem::path directory, SecretBytes key, FileSystem& fs)
    : directory_(std::move(directory)), key_(std::move(key)), fs_(fs) {
  prepareDirectory(directory_, fs_);
}

void Vault::prepareDirectory(const std::filesystem::path& directory, FileSystem& fs) {
  struct stat info {};
  if (fs.lstat(directory, &info) == 0) {
    // lstat reports a link as a link, so one that leads to a real directory is refused here too.
    if (!isDirectory(info))
      throw failure("저장 폴더가 올바르지 않아요.");
  } else if (errno != ENOENT) {
    throw posixFailure(errno);
  } else {
    // Missing parents are made with the default mode; the folder itself owner-only.
    std::filesystem::path partial;
    // For /a/b/c this tries /, /a, /a/b and then /a/b/c, and only the last equals `directory` and
    // gets 0700. EEXIST is the normal answer for the parts that are already there.
    for (const auto& component : directory) {
      partial /= component;
      if (fs.mkdir(partial, partial == directory ? 0700 : 0755) != 0 && errno != EEXIST)
        throw posixFailure(errno);
    }
  }
  // fchmod through a no-follow descriptor, so a link swapped in after the check
  // above is refused rather than followed.
  ScopedFd fd(fs, fs.open(directory, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0));
  if (!fd.valid()) {
    if (errno == ELOOP || errno == ENOTDIR)
      throw failure("저장 폴더가 올바르지 않아요.");
    throw posixFailure(errno);
  }
  // Applied to a folder that already existed as well, so wider permissions are narrowed at each
  // start.
  if (fs.fchmod(fd.get(), 0700) != 0)
    throw posixFailure(errno);
}

SecretBytes Vault::key(Keychain& keychain, const std::string& service, bool existingVault) {
  KeychainRead found = keychain.copyItem(service, kVaultKeyAccount);
  // A new key is made only when there is no vault yet. With one present, a fresh key could not
  // open it, so a missing key stops the start instead.
  if (found.status == keychain_status::itemNotFound && !existingVault) {
    SecretBytes key = randomKey();
    const int added = keychain.addItem(service, kVaultKeyAccount, key);
    if (added != keychain_status::success)
      throw failure("키체인에 저장 키를 생성하지 못했어요. (" + std::to_string(added) + ")");
    return key;
  }
  // A key of the wrong size is treated as unreadable, even though the keychain reported success.
  if (found.status == keychain_status::success && found.data && found.data->size() == kKeySize)
    return std::move(*found.data);
  throw failure("저장 키를 읽을 수 없어 기존 데이터를 보호하기 위해 시작을 중단했어요. (" +
                std::to_string(found.status) + ")");
}

bool Vault::isStorageName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 200)
    return false;
  return name.find_first_not_of(kStorageNameCharacters) == std::string_view::npos;
}

std::filesystem::path Vault::fileURL(std::string_view name) const {
  if (!isStorageName(name))
    throw failure("잘못된 저장 이름");
  std::filesystem::path path = directory_ / std::string(name);
  struct stat info {};
  // A failed lstat is let through, because a name about to be written has no file yet. What does
  // exist must be a regular file.
  if (fs_.lstat(path, &info) == 0 && !S_ISREG(info.st_mode))
    throw failure("저장 파일 경로가 올바르지 않아요.");
  return path;
}

void Vault::writeSealed(std::span<const std::uint8_t> bytes, std::string_view name) {
  writeDurably(name, [bytes](const ByteSink& sink) { sink(bytes); });
}

void Vault::writeDurably(std::string_view name, const std::function<void(const ByteSink&)>& fill) {
  const std::filesystem::path target = fileURL(name);
  // The temporary sits in the same folder because a rename is atomic only within one file system.
  // Its ".write-" prefix is what the startup sweep recognises after a crash.
  const std::filesystem::path temporary = directory_ / (".write-" + makeUuid());

  ScopedFd fd(fs_, fs_.open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
  if (!fd.valid())
    throw posixFailure(errno);

  bool renamed = false;
  // Runs on each way out, including a throw from `fill`: it closes the descriptor, then unlinks
  // the temporary unless the rename has happened. The target is untouched until then.
  struct Cleanup {
    ScopedFd& fd;
    FileSystem& fs;
    const std::filesystem::path& temporary;
    const bool& renamed;
    ~Cleanup() {
      fd.reset();
      if (!renamed)
        fs.unlink(temporary);
    }
  } cleanup{fd, fs_, temporary, renamed};

  fill([&](std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    // A write may take fewer bytes than asked. If 4 of 10 are taken, the next call starts at
    // offset 4 with 6 left.
    while (written < bytes.size()) {
      const ssize_t n = fs_.write(fd.get(), bytes.data() + written, bytes.size() - written);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        throw posixFailure(errno);
      }
      // Zero bytes taken would otherwise repeat this loop forever.
      if (n == 0)
        throw posixFailure(EIO);
      written += static_cast<std::size_t>(n);
    }
  });
  // The content must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (fs_.fsync(fd.get()) != 0)
    throw posixFailure(errno);
  // Closed by hand because close can report a write error, which the cleanup would have no way to
  // pass on.
  if (fd.close() != 0)
    throw posixFailure(errno);
  if (fs_.rename(temporary, target) != 0)
    throw posixFailure(errno);
  // Set before the folder is synced: if that throws, the temporary name no longer exists and there
  // is nothing to unlink.
  renamed = true;
  // The rename is durable only once the folder's entry is on disk; a save is not
  // reported as done, and nothing old is removed, before that.
  syncDirectory();
}

// A failure here comes after the rename, with the new file already in place. UnsyncedWrite lets a
// caller tell this from the earlier failures, which leave the old file.
void Vault::syncDirectory() {
  ScopedFd dir(fs_, fs_.open(directory_, O_RDONLY | O_DIRECTORY, 0));
  if (!dir.valid())
    throw UnsyncedWrite(posixFailure(errno));
  if (fs_.fsync(dir.get()) != 0)
    throw UnsyncedWrite(posixFailure(errno));
}

std::optional<Bytes> Vault::readSealed(std::string_view name) const {
  const std::filesystem::path path = fileURL(name);
  ScopedFd fd(fs_, fs_.open(path, O_RDONLY | O_NOFOLLOW, 0));
  if (!fd.valid()) {
    // Only a missing file reads as absent: an unreadable one must never look like
    // an empty store that the next save would overwrite.
    if (errno == ENOENT)
      return std::nullopt;
    if (errno == ELOOP)
      throw failure("저장 파일 경로가 올바르지 않아요.");
    throw posixFailure(errno);
  }
  struct stat info {};
  if (fs_.fstat(fd.get(), &info) != 0)
    throw posixFailure(errno);
  if (!S_ISREG(info.st_mode))
    throw failure("저장 파일 경로가 올바르지 않아요.");
  Bytes bytes;
  // The size is only a hint for the allocation; the loop reads until the end of the file, whatever
  // the length turns out to be.
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    const ssize_t n = fs_.read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw posixFailure(errno);
    }
    if (n == 0)
      break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

void Vault::write(std::span<const std::uint8_t> plaintext, std::string_view name) {
  const Bytes sealed = sealCombined(key_, plaintext);
  writeSealed(sealed, name);
}

std::optional<Bytes> Vault::read(std::string_view name) const {
  std::optional<Bytes> sealed = readSealed(name);
  if (!sealed)
    return std::nullopt;
  SecretBytes plain = openCombined(key_, *sealed);
  return Bytes(plain.data(), plain.data() + plain.size());
}

Json Vault::defaultState() {
  return Json{{"privateContent",
               {{"items", Json::array()},
                {"calendar", Json::array()},
                {"bookmarks", Json::array()},
                {"todos", Json::array()}}}};
}

void Vault::saveState(const Json& document) {
  saveStateText(toJsonText(document));
}

void Vault::saveStateText(std::string_view text) {
  saveStateParts(text.size(), [text](const TextSink& sink) { sink(text); });
}

void Vault::saveStateParts(std::size_t size, const std::function<void(const TextSink&)>& produce) {
  // Checked before the temporary is created, so a text that is too large costs no disk work.
  if (size > kMaxStateBytes)
    throw failure("저장할 정보가 너무 커요. 파일은 파일 카드로 추가해주세요.");
  writeDurably("state.vault", [&](const ByteSink& sink) {
    CombinedSealer sealer(key_, sink);
    // If 10 bytes are announced and the pieces come to 4 and 5, the total of 9 throws before
    // finish, the temporary is removed and the previous state.vault remains.
    std::size_t produced = 0;
    produce([&](std::string_view piece) {
      produced += piece.size();
      sealer.update(asBytes(piece));
    });
    // A text other than the one announced is never put in place.
    if (produced != size)
      throw Failure("Vault", 2, "The state text was not the size announced.");
    sealer.finish();
  });
}

Json Vault::loadState() const {
  std::optional<Bytes> sealed = readSealed("state.vault");
  // Only a missing file gives the default document. One that cannot be read or opened throws, so
  // it is not mistaken for a first start.
  if (!sealed)
    return defaultState();
  SecretBytes plain = openCombined(key_, *sealed);
  // Checked on the text, so that a document too deep to save again is never built.
  if (jsonTextNestedDeeperThan(plain.view()))
    throw failure("저장된 정보 형식이 손상되었어요.");
  Json document = parseJson(plain.view());
  if (!document.is_object())
    throw failure("저장된 정보 형식이 손상되었어요.");
  return document;
}

std::string vaultKeyService(std::optional<std::string_view> bundleIdentifier) {
  // Only the ending counts, and no identifier at all selects the release service.
  if (bundleIdentifier && bundleIdentifier->ends_with(".development"))
    return kDevelopmentKeyService;
  return kReleaseKeyService;
}

} // namespace zindle
