#include "files/secure_export.h"

#include "base/uuid.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace zindle::SecureExport {
namespace {

constexpr const char* kInvalidLocation = "내보낼 파일 위치가 올바르지 않아요.";
constexpr const char* kInvalidName = "내보낼 파일 이름이 올바르지 않아요.";
constexpr const char* kNotRealFolder = "실제 폴더의 파일 위치를 선택해주세요.";
constexpr const char* kNotRegularFile =
    "일반 파일 위치를 선택해주세요. 연결 파일이나 폴더에는 내보내지 않아요.";
constexpr const char* kShortWrite = "내보낼 파일을 끝까지 쓰지 못했어요.";
constexpr const char* kStagingChanged = "내보낼 임시 파일이 변경되어 저장을 취소했어요.";

constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;
constexpr const char* kDefaultAclAttribute = "system.posix_acl_default";
// Well above the longest path that open accepts.
constexpr std::size_t kRecordLimit = 16 * 1024;

[[noreturn]] void fail(const char* text) {
  throw failure(text);
}
[[noreturn]] void failErrno() {
  throw posixFailure(errno);
}

bool unsupported(int error) {
  return error == EOPNOTSUPP || error == ENOTSUP;
}

// The destination may be missing or a regular file; anything else is refused.
void validateDestination(FileSystem& fs, int parent, const std::string& name) {
  struct stat info {};
  if (fs.fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT)
      return;
    failErrno();
  }
  if (!S_ISREG(info.st_mode))
    fail(kNotRegularFile);
}

// What one write staged: the private folder in the parent, the file in it and the
// record of the folder. Both staging names carry the record's UUID. Unless
// published, everything goes when it goes out of scope, never recursively; the
// record only once the folder is gone, so that a folder that stays is swept later.
class Staging {
public:
  Staging(FileSystem& fs, int parent, const std::string& uuid)
      : fs_(fs), parent_(parent), uuid_(uuid), folderName_(folderPrefix + uuid),
        fileName_(stagingPrefix + uuid) {}
  ~Staging() {
    if (file_ >= 0)
      fs_.close(file_);
    if (fileCreated_ && !published_)
      fs_.unlinkat(folder_, fileName_, 0);
    if (folder_ >= 0)
      fs_.close(folder_);
    const bool folderGone =
        !folderCreated_ || fs_.unlinkat(parent_, folderName_, AT_REMOVEDIR) == 0 || errno == ENOENT;
    if (recorded_ && folderGone)
      fs_.unlinkat(records_, uuid_, 0);
    if (records_ >= 0)
      fs_.close(records_);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  FileSystem& fs_;
  int parent_;
  std::string uuid_;
  std::string folderName_;
  std::string fileName_;
  int records_ = -1;
  int folder_ = -1;
  int file_ = -1;
  bool recorded_ = false;
  bool folderCreated_ = false;
  bool fileCreated_ = false;
  bool published_ = false;
};

// A fresh folder only this user can enter, without the ACLs it inherited: its
// access ACL is made from its mode and its default ACL removed, so nothing made
// in it inherits entries either.
void makePrivateFolder(Staging& staging) {
  FileSystem& fs = staging.fs_;
  if (fs.mkdirat(staging.parent_, staging.folderName_, kFolderMode) != 0)
    failErrno();
  staging.folderCreated_ = true;
  staging.folder_ = fs.openat(staging.parent_, staging.folderName_,
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (staging.folder_ < 0)
    failErrno();
  if (fs.fremovexattr(staging.folder_, kDefaultAclAttribute) != 0 && errno != ENODATA &&
      !unsupported(errno))
    failErrno();
  if (fs.setAclFromMode(staging.folder_, kFolderMode) != 0 && !unsupported(errno))
    failErrno();
}

void writeAll(FileSystem& fs, int fd, std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t written = fs.write(fd, data.data() + done, data.size() - done);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      failErrno();
    }
    if (written == 0)
      fail(kShortWrite);
    done += static_cast<std::size_t>(written);
  }
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Writes down, durably, the folder that the staging folder is about to be made in:
// the record is named by the staging names' UUID and holds the folder's path and a
// NUL, so that a record cut short is known as such.
void recordStaging(Staging& staging, const std::filesystem::path& records,
                   const std::string& parentPath) {
  FileSystem& fs = staging.fs_;
  if (fs.mkdir(records.native(), kFolderMode) == 0) {
    ScopedFd storage(
        fs, fs.open(records.parent_path().native(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!storage.valid() || fs.fsync(storage.get()) != 0)
      failErrno();
  } else if (errno != EEXIST) {
    failErrno();
  }
  staging.records_ = fs.open(records.native(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (staging.records_ < 0)
    failErrno();
  ScopedFd record(fs, fs.openat(staging.records_, staging.uuid_,
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  if (!record.valid())
    failErrno();
  staging.recorded_ = true;
  const std::string text = parentPath + '\0';
  writeAll(fs, record.get(), bytesOf(text));
  if (fs.fsync(record.get()) != 0 || record.close() != 0 || fs.fsync(staging.records_) != 0)
    failErrno();
}

// The parent folder that the record `name` holds. Nothing when it cannot be read
// now; an empty path when it is no whole record.
std::optional<std::string> recordedParent(FileSystem& fs, int records, const std::string& name) {
  // Non-blocking, so that a pipe put here cannot hold the start.
  ScopedFd record(fs, fs.openat(records, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  struct stat info {};
  if (!record.valid() || fs.fstat(record.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  std::string text;
  char buffer[4096];
  while (text.size() <= kRecordLimit) {
    const ssize_t got = fs.read(record.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return std::nullopt;
    }
    if (got == 0)
      break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  const bool whole = text.size() > 1 && text.size() <= kRecordLimit && text.front() == '/' &&
                     text.find('\0') == text.size() - 1;
  if (!whole)
    return std::string();
  text.pop_back();
  return text;
}

// Whether nothing of the staging named by `uuid` is left in `parentPath`, after
// removing what is. Only the two staging names are touched, neither followed.
bool removeStaging(FileSystem& fs, const std::string& parentPath, const std::string& uuid) {
  ScopedFd parent(fs, fs.open(parentPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
  if (!parent.valid())
    // Missing may be a volume that is not mounted now; a link or a file in the
    // folder's place holds nothing of ours.
    return errno == ELOOP || errno == ENOTDIR;
  const std::string folderName = folderPrefix + uuid;
  ScopedFd folder(
      fs, fs.openat(parent.get(), folderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
  if (!folder.valid())
    return errno == ENOENT || errno == ELOOP || errno == ENOTDIR;
  if (fs.unlinkat(folder.get(), stagingPrefix + uuid, 0) != 0 && errno != ENOENT && errno != EISDIR)
    return false;
  folder.reset();
  // What else was put in the folder is not ours; the folder then stays with it.
  return fs.unlinkat(parent.get(), folderName, AT_REMOVEDIR) == 0 || errno == ENOENT ||
         errno == ENOTEMPTY || errno == EEXIST;
}

} // namespace

Failure failure(const std::string& text) {
  return Failure(errorDomain, 1, text);
}

void write(std::span<const std::uint8_t> data, const std::filesystem::path& destination,
           const Veto& validateBeforePublication, const Inspection& inspection, FileSystem& fs,
           const std::filesystem::path& records) {
  const std::string& text = destination.native();
  if (!destination.is_absolute() || text.find('\0') != std::string::npos)
    fail(kInvalidLocation);
  const std::string name = destination.filename().native();
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    fail(kInvalidName);

  // The parent is resolved once; a link in its place is no folder to write into.
  const int parentFd = fs.open(destination.parent_path().native(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (parentFd < 0) {
    if (errno == ELOOP || errno == ENOTDIR)
      fail(kNotRealFolder);
    failErrno();
  }
  ScopedFd parent(fs, parentFd);
  validateDestination(fs, parent.get(), name);

  Staging staging(fs, parent.get(), makeUuid());
  if (!records.empty())
    recordStaging(staging, records, destination.parent_path().native());
  makePrivateFolder(staging);
  const std::filesystem::path stagingPath =
      destination.parent_path() / staging.folderName_ / staging.fileName_;
  staging.file_ = fs.openat(staging.folder_, staging.fileName_,
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (staging.file_ < 0)
    failErrno();
  staging.fileCreated_ = true;

  // A volume without Unix modes (FAT, exFAT, some SMB mounts) refuses the change
  // or shows its fixed permissions; the export still goes ahead there.
  bool keepsModes = true;
  if (fs.fchmod(staging.file_, kFileMode) != 0) {
    if (errno != EPERM)
      failErrno();
    keepsModes = false;
  }
  struct stat opened {};
  if (fs.fstat(staging.file_, &opened) != 0)
    failErrno();
  if ((opened.st_mode & 07777) != kFileMode)
    keepsModes = false;
  if (fs.setAclFromMode(staging.file_, kFileMode) != 0 && !unsupported(errno))
    failErrno();

  if (inspection)
    inspection(Stage::created, stagingPath);
  writeAll(fs, staging.file_, data);
  if (fs.fsync(staging.file_) != 0)
    failErrno();
  if (inspection)
    inspection(Stage::readyToPublish, stagingPath);
  if (validateBeforePublication)
    validateBeforePublication();
  validateDestination(fs, parent.get(), name);

  // The staging name must still be the file this descriptor wrote, unchanged.
  struct stat byFd {};
  struct stat byPath {};
  const bool same =
      fs.fstat(staging.file_, &byFd) == 0 &&
      fs.fstatat(staging.folder_, staging.fileName_, &byPath, AT_SYMLINK_NOFOLLOW) == 0 &&
      byFd.st_dev == byPath.st_dev && byFd.st_ino == byPath.st_ino && S_ISREG(byPath.st_mode) &&
      (keepsModes ? (byPath.st_mode & 07777) == kFileMode
                  : (byPath.st_mode & 07777) == (byFd.st_mode & 07777));
  if (!same)
    fail(kStagingChanged);

  if (fs.renameat(staging.folder_, staging.fileName_, parent.get(), name) != 0)
    failErrno();
  staging.published_ = true;
  // The file is in place; a folder that cannot be flushed does not undo that.
  (void)fs.fsync(parent.get());
}

void sweepStaging(const std::filesystem::path& records, FileSystem& fs) {
  if (records.empty())
    return;
  ScopedFd folder(fs,
                  fs.open(records.native(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
  std::vector<std::string> names;
  if (!folder.valid() || fs.listDirectory(records.native(), names) != 0)
    return;
  for (const std::string& name : names) {
    if (canonicalUuid(name) != name)
      continue;
    const std::optional<std::string> parent = recordedParent(fs, folder.get(), name);
    if (!parent)
      continue;
    // A record cut short was being written when its process ended, before its
    // folder was made: there is nothing to look for.
    if (parent->empty() || removeStaging(fs, *parent, name))
      fs.unlinkat(folder.get(), name, 0);
  }
}

} // namespace zindle::SecureExport
