/*
 * Passes the storage calls on to the C library, leaving -1 and errno for the caller to read. A few
 * methods do more: they repeat an interrupted open, gather a folder listing or keep errno intact
 * across cleanup. ScopedFd closes its descriptor through the FileSystem it was given, so an
 * override of close sees that call too.
 */
#include "platform/file_system.h"

#include <acl/libacl.h>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace zindle {

int FileSystem::open(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    // O_CLOEXEC is added whatever the caller's flags, so the descriptor does not leak into
    // programs the process executes.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t FileSystem::write(int fd, const void* data, size_t size) {
  return ::write(fd, data, size);
}
ssize_t FileSystem::read(int fd, void* data, size_t size) {
  return ::read(fd, data, size);
}
int FileSystem::fsync(int fd) {
  return ::fsync(fd);
}
int FileSystem::close(int fd) {
  return ::close(fd);
}
int FileSystem::fstat(int fd, struct stat* info) {
  return ::fstat(fd, info);
}
int FileSystem::fchmod(int fd, mode_t mode) {
  return ::fchmod(fd, mode);
}
int FileSystem::rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}
int FileSystem::unlink(const std::string& path) {
  return ::unlink(path.c_str());
}
int FileSystem::lstat(const std::string& path, struct stat* info) {
  return ::lstat(path.c_str(), info);
}
int FileSystem::mkdir(const std::string& path, mode_t mode) {
  return ::mkdir(path.c_str(), mode);
}
int FileSystem::stat(const std::string& path, struct stat* info) {
  return ::stat(path.c_str(), info);
}
int FileSystem::realpath(const std::string& path, std::string& resolved) {
  // Given a null buffer, realpath allocates the result, which has to go back through free. On
  // failure `resolved` keeps its old value.
  std::unique_ptr<char, decltype(&std::free)> found(::realpath(path.c_str(), nullptr), &std::free);
  if (!found)
    return -1;
  resolved = found.get();
  return 0;
}

// When the folder cannot be opened `names` is left as it was; when reading breaks off midway it
// holds the names read so far.
int FileSystem::listDirectory(const std::string& path, std::vector<std::string>& names) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return -1;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    // fdopendir takes over fd only when it succeeds, so fd is closed by hand here, and that close
    // may overwrite errno.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  names.clear();
  int error = 0;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // the two apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      error = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..")
      names.emplace_back(name);
  }
  ::closedir(dir);
  errno = error;
  return error == 0 ? 0 : -1;
}

int FileSystem::flock(int fd, int operation) {
  return ::flock(fd, operation);
}

int FileSystem::openat(int dirfd, const std::string& name, int flags, mode_t mode) {
  return ::openat(dirfd, name.c_str(), flags, mode);
}
int FileSystem::fstatat(int dirfd, const std::string& name, struct stat* info, int flags) {
  return ::fstatat(dirfd, name.c_str(), info, flags);
}
int FileSystem::mkdirat(int dirfd, const std::string& name, mode_t mode) {
  return ::mkdirat(dirfd, name.c_str(), mode);
}
int FileSystem::unlinkat(int dirfd, const std::string& name, int flags) {
  return ::unlinkat(dirfd, name.c_str(), flags);
}
int FileSystem::renameat(int fromDir, const std::string& from, int toDir, const std::string& to) {
  return ::renameat(fromDir, from.c_str(), toDir, to.c_str());
}
int FileSystem::fremovexattr(int fd, const std::string& name) {
  return ::fremovexattr(fd, name.c_str());
}
int FileSystem::setAclFromMode(int fd, mode_t mode) {
  acl_t acl = ::acl_from_mode(mode);
  if (!acl)
    return -1;
  const int result = ::acl_set_fd(fd, acl);
  // Freeing the ACL may change errno, so the value acl_set_fd left is put back for the caller.
  const int error = errno;
  ::acl_free(acl);
  errno = error;
  return result;
}

FileSystem& FileSystem::system() {
  static FileSystem real;
  return real;
}

// Returns 0 when no descriptor is held, so the destructor does nothing after an explicit close.
int ScopedFd::close() {
  if (fd_ < 0)
    return 0;
  // Linux releases the descriptor even when close reports an error; never retry.
  const int result = fs_.close(fd_);
  fd_ = -1;
  return result;
}

} // namespace zindle
