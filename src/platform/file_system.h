// FileSystem is the seam under every system call that the storage folder and the
// source bookmarks make, so a test can fail any one of them and watch what
// survives. The calls keep the C library's contract: -1 and errno on failure.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace zindle {

class FileSystem {
public:
  virtual ~FileSystem() = default;

  virtual int open(const std::string& path, int flags, mode_t mode);
  virtual ssize_t write(int fd, const void* data, size_t size);
  virtual ssize_t read(int fd, void* data, size_t size);
  virtual int fsync(int fd);
  virtual int close(int fd);
  virtual int fstat(int fd, struct stat* info);
  virtual int fchmod(int fd, mode_t mode);
  virtual int rename(const std::string& from, const std::string& to);
  virtual int unlink(const std::string& path);
  virtual int lstat(const std::string& path, struct stat* info);
  virtual int mkdir(const std::string& path, mode_t mode);
  virtual int stat(const std::string& path, struct stat* info);
  // The absolute path without symbolic links, `.` or `..` components.
  virtual int realpath(const std::string& path, std::string& resolved);
  // The names in the folder at `path` (not followed when it is a link), without
  // `.` and `..`, in no particular order.
  virtual int listDirectory(const std::string& path, std::vector<std::string>& names);
  virtual int flock(int fd, int operation);

  // Calls relative to an open folder, for writers that must resolve a path once.
  // openat is not repeated on EINTR.
  virtual int openat(int dirfd, const std::string& name, int flags, mode_t mode);
  virtual int fstatat(int dirfd, const std::string& name, struct stat* info, int flags);
  virtual int mkdirat(int dirfd, const std::string& name, mode_t mode);
  virtual int unlinkat(int dirfd, const std::string& name, int flags);
  virtual int renameat(int fromDir, const std::string& from, int toDir, const std::string& to);
  virtual int fremovexattr(int fd, const std::string& name);
  // Replaces the access ACL of the open file with the minimal one its mode bits
  // make (owner, group, other): named entries go.
  virtual int setAclFromMode(int fd, mode_t mode);

  // The process's real file system.
  static FileSystem& system();
};

// Closes a descriptor through its FileSystem when it goes out of scope.
class ScopedFd {
public:
  ScopedFd(FileSystem& fs, int fd) : fs_(fs), fd_(fd) {}
  ~ScopedFd() { reset(); }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports the result; the descriptor is gone either way.
  int close();
  void reset() { (void)close(); }

private:
  FileSystem& fs_;
  int fd_;
};

} // namespace zindle
