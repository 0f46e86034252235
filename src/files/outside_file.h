// The one way a file the user picked outside the storage folder is read into
// memory. The read is bounded and looks at what it opened, not at the path again:
// a FIFO never blocks, a device or folder is refused, and a file that grows while
// it is read gives at most one byte more than the limit, so the caller can tell
// "too large" from the bytes alone.
#pragma once

#include "base/failure.h"
#include "base/secret_bytes.h"
#include "platform/file_system.h"

#include <cstddef>
#include <string>

namespace zindle {

inline constexpr const char* kNotAFileText = "폴더 대신 파일을 선택해주세요.";
// What a chosen file over the attachment limit fails with.
inline constexpr const char* kChosenTooLargeText = "20MB 이하의 파일을 선택해주세요.";

// The bytes of the regular file at `path`, at most `limit` + 1 of them. Something
// other than a regular file fails with kNotAFileText; a file whose reported size is
// above `limit` fails with `tooLargeText` before anything is read; a failing call
// fails with its POSIX error.
SecretBytes readOutsideFile(FileSystem& fs, const std::string& path, std::size_t limit,
                            const std::string& tooLargeText);

} // namespace zindle
