#include "files/secure_export.h"

#include "base/uuid.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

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

// What one write staged: the private folder in the parent and the file in it.
// Unless published, everything goes when it goes out of scope, never recursively.
class Staging {
public:
  Staging(FileSystem& fs, int parent) : fs_(fs), parent_(parent) {}
  ~Staging() {
    if (file_ >= 0)
      fs_.close(file_);
    if (fileCreated_ && !published_)
      fs_.unlinkat(folder_, fileName_, 0);
    if (folder_ >= 0)
      fs_.close(folder_);
    if (folderCreated_)
      fs_.unlinkat(parent_, folderName_, AT_REMOVEDIR);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  FileSystem& fs_;
  int parent_;
  std::string folderName_;
  std::string fileName_;
  int folder_ = -1;
  int file_ = -1;
  bool folderCreated_ = false;
  bool fileCreated_ = false;
  bool published_ = false;
};

// A fresh folder only this user can enter, without the ACLs it inherited: its
// access ACL is made from its mode and its default ACL removed, so nothing made
// in it inherits entries either.
void makePrivateFolder(Staging& staging) {
  FileSystem& fs = staging.fs_;
  staging.folderName_ = std::string(folderPrefix) + makeUuid();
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

} // namespace

Failure failure(const std::string& text) {
  return Failure(errorDomain, 1, text);
}

void write(std::span<const std::uint8_t> data, const std::filesystem::path& destination,
           const Veto& validateBeforePublication, const Inspection& inspection, FileSystem& fs) {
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

  Staging staging(fs, parent.get());
  makePrivateFolder(staging);
  staging.fileName_ = std::string(stagingPrefix) + makeUuid();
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

} // namespace zindle::SecureExport
