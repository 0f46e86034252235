#include "files/outside_file.h"

#include "base/failure.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace zindle {

SecretBytes readOutsideFile(FileSystem& fs, const std::string& path, std::size_t limit,
                            const std::string& tooLargeText) {
  // Non-blocking so that opening a FIFO without a writer returns at once; the check
  // below then refuses it before any read could wait.
  ScopedFd fd(fs, fs.open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
  if (!fd.valid())
    throw posixFailure(errno);
  struct stat info {};
  if (fs.fstat(fd.get(), &info) != 0)
    throw posixFailure(errno);
  if (!S_ISREG(info.st_mode))
    throw userFailure(kNotAFileText);
  if (info.st_size > 0 && static_cast<unsigned long long>(info.st_size) > limit)
    throw userFailure(tooLargeText);

  // The reported size is only a hint (0 for /proc files, stale for a growing file):
  // read until the end or one byte past the limit, whichever comes first.
  const std::size_t bound = limit + 1;
  SecretBytes data(std::min<std::size_t>(bound, static_cast<std::size_t>(info.st_size) + 1));
  std::size_t used = 0;
  while (used < bound) {
    if (used == data.size()) {
      SecretBytes larger(std::min(bound, std::max<std::size_t>(data.size() * 2, 4096)));
      std::copy(data.data(), data.data() + used, larger.data());
      data = std::move(larger);
    }
    const ssize_t count = fs.read(fd.get(), data.data() + used, data.size() - used);
    if (count < 0) {
      if (errno == EINTR)
        continue;
      throw posixFailure(errno);
    }
    if (count == 0)
      break;
    used += static_cast<std::size_t>(count);
  }
  if (used == data.size())
    return data;
  // The size was only a hint: the bytes move into a buffer of their own length.
  return SecretBytes(std::span<const std::uint8_t>(data.data(), used));
}

} // namespace zindle
