// The real file system, except that one named call can be made to fail with a
// chosen errno, on its nth use, or be held on whatever thread makes it until the
// test lets it go: a write stuck on a slow disk. Any thread may use it.
#pragma once

#include "platform/file_system.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace zindle::test {

class FaultyFileSystem : public FileSystem {
public:
  // Fails the `nth` (1-based) call of `name` ("open", "write", "fsync", "close",
  // "rename", ...) from now on, with `err`. A write failed with 0 returns 0 (no
  // progress) instead of -1.
  void failAt(const std::string& name, int err, int nth = 1);
  void clear();
  int calls(const std::string& name) const;

  // Holds the next call of `name` until `release`.
  void holdAt(const std::string& name);
  // Whether a call is held now, waiting up to `limit` for one.
  bool waitUntilHeld(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Lets the held call go on, and any later one.
  void release();

  int open(const std::string& path, int flags, mode_t mode) override;
  ssize_t write(int fd, const void* data, size_t size) override;
  ssize_t read(int fd, void* data, size_t size) override;
  int fsync(int fd) override;
  int close(int fd) override;
  int fstat(int fd, struct stat* info) override;
  int fchmod(int fd, mode_t mode) override;
  int rename(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;
  int lstat(const std::string& path, struct stat* info) override;
  int mkdir(const std::string& path, mode_t mode) override;
  int stat(const std::string& path, struct stat* info) override;
  int realpath(const std::string& path, std::string& resolved) override;
  int listDirectory(const std::string& path, std::vector<std::string>& names) override;
  int flock(int fd, int operation) override;
  int openat(int dirfd, const std::string& name, int flags, mode_t mode) override;
  int fstatat(int dirfd, const std::string& name, struct stat* info, int flags) override;
  int mkdirat(int dirfd, const std::string& name, mode_t mode) override;
  int unlinkat(int dirfd, const std::string& name, int flags) override;
  int renameat(int fromDir, const std::string& from, int toDir, const std::string& to) override;
  int fremovexattr(int fd, const std::string& name) override;
  int setAclFromMode(int fd, mode_t mode) override;

private:
  bool shouldFail(const std::string& name);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string failName_;
  int failErrno_ = 0;
  int failAt_ = 0;
  std::map<std::string, int> calls_;
  std::string holdName_;
  bool holding_ = false;
};

} // namespace zindle::test
