// AttachmentSource remembers where the source file of a file card lay, so that the
// file can be shown or reconnected later. Linux has no security-scoped bookmarks: a
// bookmark here is a record of our own, versioned JSON holding the canonical path
// (symbolic links resolved), device, inode, size and modification time of the
// file. Resolving gives back the recorded path and tells whether the file found
// there is still the one recorded: a file replaced at the same path (another
// device or inode) or changed since (another size or modification time) resolves
// stale. Moves are not followed: a file moved, renamed or removed since leaves
// nothing at the path and fails to resolve. A bookmark grants no access of its
// own; the file's permissions decide who can open it. Stateless.
#pragma once

#include "base/crypto.h"
#include "base/failure.h"
#include "platform/file_system.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace zindle {

class AttachmentSource {
public:
  static constexpr const char* errorDomain = "AttachmentSource";

  struct Resolved {
    std::filesystem::path url;
    bool stale = false;
  };

  AttachmentSource() = delete;

  // A bookmark of the file at the absolute path `url`. A path that is not
  // absolute is not a file location: the AttachmentSource error. A file that
  // cannot be reached fails with the system's error.
  static Bytes bookmark(const std::filesystem::path& url, FileSystem& fs = FileSystem::system());

  // The file a bookmark names. Empty, damaged or unknown records, and a file no
  // longer at its path, throw the AttachmentSource error; other failures to reach
  // the file throw the system's error.
  static Resolved resolve(std::span<const std::uint8_t> bookmark,
                          FileSystem& fs = FileSystem::system());

private:
  static Failure invalidSource();
};

} // namespace zindle
