/*
 * Each override first asks `shouldFail`, which counts the call under its name, may hold it, and
 * then decides whether it fails; a call that doesn't fail goes on to the real FileSystem. One
 * failure and one hold can be set at a time, and they may name different calls. The counts run for
 * the object's whole life, and the mutex guards them together with both settings.
 */
#include "support/faulty_file_system.h"

#include <cerrno>
#include <unistd.h>

namespace zindle::test {

void FaultyFileSystem::failAt(const std::string& name, int err, int nth) {
  // Read before the lock is taken, because `calls` locks the same mutex and it is not recursive.
  const int before = calls(name);
  std::lock_guard lock(mutex_);
  failName_ = name;
  failErrno_ = err;
  // The target is an absolute count: after three writes, an `nth` of 2 gives 5. Only the call that
  // reaches exactly that count fails, and later ones succeed again.
  failAt_ = before + nth;
}

// Only the failure is dropped. The counts stay, and a held call stays held until `release`.
void FaultyFileSystem::clear() {
  std::lock_guard lock(mutex_);
  failName_.clear();
}

int FaultyFileSystem::calls(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = calls_.find(name);
  return it == calls_.end() ? 0 : it->second;
}

void FaultyFileSystem::holdAt(const std::string& name) {
  std::lock_guard lock(mutex_);
  holdName_ = name;
  holding_ = false;
}

bool FaultyFileSystem::waitUntilHeld(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The predicate is tested before waiting, so a call that is already held returns true at once.
  return changed_.wait_for(lock, limit, [this] { return holding_; });
}

void FaultyFileSystem::release() {
  std::lock_guard lock(mutex_);
  // The empty name is what the held call waits for; the notification alone would not let it go.
  holdName_.clear();
  holding_ = false;
  changed_.notify_all();
}

bool FaultyFileSystem::shouldFail(const std::string& name) {
  std::unique_lock lock(mutex_);
  // Counted before any hold, so `calls` already includes a call that is still held.
  const int count = ++calls_[name];
  // One call is held at a time. While it waits, other calls of the same name pass by, since
  // `holding_` is already true.
  if (name == holdName_ && !holding_) {
    holding_ = true;
    changed_.notify_all();
    // Waiting gives up the mutex, so other threads can still make calls and the test can reach
    // `release`.
    changed_.wait(lock, [this] { return holdName_.empty(); });
  }
  // Tested after the hold, so a `clear` made while the call is held lets it succeed.
  if (name != failName_ || count != failAt_)
    return false;
  // errno belongs to the calling thread, so it is set here, on the thread that made the call.
  errno = failErrno_;
  return true;
}

int FaultyFileSystem::open(const std::string& path, int flags, mode_t mode) {
  return shouldFail("open") ? -1 : FileSystem::open(path, flags, mode);
}
ssize_t FaultyFileSystem::write(int fd, const void* data, size_t size) {
  if (shouldFail("write"))
    return failErrno_ == 0 ? 0 : -1;
  return FileSystem::write(fd, data, size);
}
ssize_t FaultyFileSystem::read(int fd, void* data, size_t size) {
  return shouldFail("read") ? -1 : FileSystem::read(fd, data, size);
}
int FaultyFileSystem::fsync(int fd) {
  return shouldFail("fsync") ? -1 : FileSystem::fsync(fd);
}
int FaultyFileSystem::close(int fd) {
  if (shouldFail("close")) {
    // Like Linux: the descriptor is released even though close reports an error.
    const int saved = errno;
    ::close(fd);
    // The real close may have changed errno, and the caller must see the chosen error.
    errno = saved;
    return -1;
  }
  return FileSystem::close(fd);
}
int FaultyFileSystem::fstat(int fd, struct stat* info) {
  return shouldFail("fstat") ? -1 : FileSystem::fstat(fd, info);
}
int FaultyFileSystem::fchmod(int fd, mode_t mode) {
  return shouldFail("fchmod") ? -1 : FileSystem::fchmod(fd, mode);
}
int FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  return shouldFail("rename") ? -1 : FileSystem::rename(from, to);
}
int FaultyFileSystem::unlink(const std::string& path) {
  return shouldFail("unlink") ? -1 : FileSystem::unlink(path);
}
int FaultyFileSystem::lstat(const std::string& path, struct stat* info) {
  return shouldFail("lstat") ? -1 : FileSystem::lstat(path, info);
}
int FaultyFileSystem::mkdir(const std::string& path, mode_t mode) {
  return shouldFail("mkdir") ? -1 : FileSystem::mkdir(path, mode);
}
int FaultyFileSystem::stat(const std::string& path, struct stat* info) {
  return shouldFail("stat") ? -1 : FileSystem::stat(path, info);
}
int FaultyFileSystem::realpath(const std::string& path, std::string& resolved) {
  return shouldFail("realpath") ? -1 : FileSystem::realpath(path, resolved);
}
int FaultyFileSystem::listDirectory(const std::string& path, std::vector<std::string>& names) {
  return shouldFail("listDirectory") ? -1 : FileSystem::listDirectory(path, names);
}

int FaultyFileSystem::flock(int fd, int operation) {
  return shouldFail("flock") ? -1 : FileSystem::flock(fd, operation);
}

// Counted under its own name, so a failure set for "open" does not match this call. The same goes
// for the other calls that take a directory descriptor.
int FaultyFileSystem::openat(int dirfd, const std::string& name, int flags, mode_t mode) {
  return shouldFail("openat") ? -1 : FileSystem::openat(dirfd, name, flags, mode);
}
int FaultyFileSystem::fstatat(int dirfd, const std::string& name, struct stat* info, int flags) {
  return shouldFail("fstatat") ? -1 : FileSystem::fstatat(dirfd, name, info, flags);
}
int FaultyFileSystem::mkdirat(int dirfd, const std::string& name, mode_t mode) {
  return shouldFail("mkdirat") ? -1 : FileSystem::mkdirat(dirfd, name, mode);
}
int FaultyFileSystem::unlinkat(int dirfd, const std::string& name, int flags) {
  return shouldFail("unlinkat") ? -1 : FileSystem::unlinkat(dirfd, name, flags);
}
int FaultyFileSystem::renameat(int fromDir, const std::string& from, int toDir,
                               const std::string& to) {
  return shouldFail("renameat") ? -1 : FileSystem::renameat(fromDir, from, toDir, to);
}
int FaultyFileSystem::fremovexattr(int fd, const std::string& name) {
  return shouldFail("fremovexattr") ? -1 : FileSystem::fremovexattr(fd, name);
}
int FaultyFileSystem::setAclFromMode(int fd, mode_t mode) {
  return shouldFail("setAclFromMode") ? -1 : FileSystem::setAclFromMode(fd, mode);
}

} // namespace zindle::test
