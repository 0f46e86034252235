#include "storage/storage_lock.h"

#include "storage/vault.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace zindle {

std::unique_ptr<StorageLock> StorageLock::take(const std::filesystem::path& folder,
                                               FileSystem& fs) {
  Vault::prepareDirectory(folder, fs);
  // Close-on-exec (the seam adds it): a child such as a web process must not carry
  // the lock past this process.
  std::unique_ptr<StorageLock> lock(
      new StorageLock(fs, fs.open(folder / kStorageLockName, O_RDWR | O_CREAT | O_NOFOLLOW, 0600)));
  const int fd = lock->fd_.get();
  if (fd < 0)
    throw posixFailure(errno);
  struct stat info {};
  if (fs.fstat(fd, &info) != 0)
    throw posixFailure(errno);
  if (!S_ISREG(info.st_mode))
    throw Vault::failure("저장 파일 경로가 올바르지 않아요.");
  if ((info.st_mode & 07777) != 0600 && fs.fchmod(fd, 0600) != 0)
    throw posixFailure(errno);

  int result;
  do {
    result = fs.flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0)
    return lock;
  if (errno == EWOULDBLOCK)
    return nullptr;
  throw posixFailure(errno);
}

} // namespace zindle
