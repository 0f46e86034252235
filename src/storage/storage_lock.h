// StorageLock keeps a storage folder to one Zindle process. Two processes over one
// folder would each save the whole document they hold, and the last save would win,
// so the lock is taken before the storage key is read and kept for the life of the
// process: an exclusive flock on an owner-only lock file in the folder. The desktop
// session's single-instance rule cannot stand in for it: two sessions, or none,
// can share one home folder.
#pragma once

#include "platform/file_system.h"

#include <filesystem>
#include <memory>

namespace zindle {

inline constexpr const char* kStorageLockName = "zindle.lock";

class StorageLock {
public:
  // Makes the folder as the vault does when it is missing, then locks it. Nothing
  // when another process holds the lock; throws when the lock cannot be taken at all.
  static std::unique_ptr<StorageLock> take(const std::filesystem::path& folder, FileSystem& fs);

  // Releases the lock.
  ~StorageLock() = default;
  StorageLock(const StorageLock&) = delete;
  StorageLock& operator=(const StorageLock&) = delete;

private:
  StorageLock(FileSystem& fs, int fd) : fd_(fs, fd) {}

  ScopedFd fd_;
};

} // namespace zindle
