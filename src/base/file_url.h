// File URLs as the web view reports them, read strictly. A URL that could mean two
// different files to two readers is refused rather than guessed at: escapes are
// decoded before anything is compared, and a path that still holds "." or ".."
// components, or an escaped "/" or NUL, names no file at all.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zindle {

struct FileUrl {
  std::filesystem::path path; // absolute, escapes decoded, no dot components
  bool hasQuery = false;
  bool hasFragment = false;
};

// The file `url` names, or nothing when it is not a file URL of this machine ("file:"
// in any case, then "//" with an empty or "localhost" host), its path is not
// absolute, an escape is malformed or decodes to "/" or NUL, or a component is "."
// or "..".
std::optional<FileUrl> parseFileUrl(std::string_view url);

// The file URL of an absolute path; bytes outside the unreserved set and "/" are
// escaped.
std::string fileUrlOf(const std::filesystem::path& path);

// The URL's scheme as written (before the first ":"), or nothing without one.
std::optional<std::string_view> urlScheme(std::string_view url);

} // namespace zindle
