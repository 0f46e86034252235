/*
 * Writes an archive to a private, locked file while hashing it, and accepts it only if length,
 * digest and signature match the feed's entry. The entry is parsed first, then come the
 * constructor, append() for each chunk and finish() once. A failed step is final, and the file is
 * deleted with the object unless release() gave it away.
 */
#include "update/verified_download.h"

#include "base/base64.h"
#include "base/failure.h"
#include "base/uuid.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zindle {
namespace {

constexpr std::string_view kPartialPrefix = ".download-";

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

} // namespace

std::optional<ArchiveExpectation> ArchiveExpectation::of(const AppcastItem& item) {
  ArchiveExpectation expected;
  // Twelve digits cannot overflow stoull, and the digit test excludes the signs and spaces it
  // would accept.
  if (item.length.empty() || item.length.size() > 12 ||
      item.length.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  expected.length = std::stoull(item.length);
  if (expected.length > kMaximumArchiveLength)
    return std::nullopt;
  if (item.sha256.size() != 64)
    return std::nullopt;
  for (std::size_t i = 0; i < 32; ++i) {
    const int high = hexDigit(item.sha256[2 * i]);
    const int low = hexDigit(item.sha256[2 * i + 1]);
    if (high < 0 || low < 0)
      return std::nullopt;
    // Two digits make a byte: "a7" is 10 * 16 + 7 = 167.
    expected.sha256[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  auto signature = base64Decode(item.signature);
  if (!signature || signature->size() != 64)
    return std::nullopt;
  expected.signature = std::move(*signature);
  return expected;
}

void makePrivateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  // The error is ignored because mkdir below fails if the parent is missing.
  std::filesystem::create_directories(folder.parent_path(), error);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw posixFailure(errno);
  struct stat info {};
  // lstat does not follow links, so a link in the folder's place fails the directory test even if
  // it leads to a directory.
  if (::lstat(folder.c_str(), &info) != 0)
    throw posixFailure(errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    throw posixFailure(ENOTDIR);
  if ((info.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
    throw posixFailure(errno);
}

VerifiedDownload::VerifiedDownload(const std::filesystem::path& folder, ArchiveExpectation expected,
                                   std::vector<std::uint8_t> publicKey)
    : expected_(std::move(expected)), publicKey_(std::move(publicKey)) {
  makePrivateFolder(folder);
  path_ = folder / (std::string(kPartialPrefix) + makeUuid());
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0)
    throw posixFailure(errno);
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // A constructor that throws gets no destructor call, so the file is removed here; errno is
    // saved because discard() may change it.
    const int error = errno;
    discard();
    throw posixFailure(error);
  }
}

void removePartialDownloads(const std::filesystem::path& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0)
    return;
  // On success the listing owns the descriptor and closedir() closes it; only on failure is it
  // closed by hand.
  DIR* listing = ::fdopendir(dir);
  if (!listing) {
    ::close(dir);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kPartialPrefix) || !isUuid(name.substr(kPartialPrefix.size())))
      continue;
    // Without O_NONBLOCK, opening a FIFO that bears such a name could wait forever.
    const int fd = ::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      continue;
    struct stat info {};
    // A download under way holds its lock until it ends.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(dir, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(listing);
}

VerifiedDownload::~VerifiedDownload() {
  if (!keep_)
    discard();
  else if (fd_ >= 0)
    ::close(fd_);
}

bool VerifiedDownload::append(std::string_view chunk) {
  if (failed_ || fd_ < 0)
    return false;
  // Received_ never exceeds the expected length, so the subtraction cannot wrap. With 100 expected
  // and 90 received, a chunk of 11 is refused before any of it is written.
  if (chunk.size() > expected_.length - received_) {
    failed_ = true;
    return false;
  }
  const auto bytes = asBytes(chunk);
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A write may take only part of the chunk, so the loop continues from where it stopped.
    const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  hash_.update(bytes);
  received_ += bytes.size();
  return true;
}

bool VerifiedDownload::finish() {
  bool valid = !failed_ && fd_ >= 0 && received_ == expected_.length;
  if (valid)
    valid = ::fsync(fd_) == 0;
  if (fd_ >= 0) {
    // close() stands first so that it runs even when the download is already invalid.
    valid = ::close(fd_) == 0 && valid;
    fd_ = -1;
  }
  if (valid) {
    const auto digest = hash_.finish();
    // The signature covers the digest, not the archive itself.
    valid = digest == expected_.sha256 && verifyEd25519(publicKey_, digest, expected_.signature);
  }
  if (!valid) {
    failed_ = true;
    discard();
  }
  // After success the file is still this object's to delete.
  return valid;
}

void VerifiedDownload::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!path_.empty())
    ::unlink(path_.c_str());
  keep_ = false;
  // Cleared so that a second call, from the destructor for instance, unlinks nothing.
  path_.clear();
}

// From here the caller owns the file and has to delete it.
std::filesystem::path VerifiedDownload::release() {
  keep_ = true;
  auto path = path_;
  path_.clear();
  return path;
}

} // namespace zindle
