// URLs read strictly. A URL that two readers could split differently is refused
// rather than guessed at: no white space or control characters, no IPv6 literals,
// a scheme followed by "//" and an authority. Parts are kept as written (escapes
// not decoded); a part that was written, even empty, is present.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zindle {

struct UrlParts {
  std::string scheme;
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::string host;
  std::optional<std::string> port;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// The parts of an absolute URL "scheme://[user[:password]@]host[:port][/path][?query][#fragment]",
// or nothing when it is not one.
std::optional<UrlParts> splitUrl(std::string_view url);

// `text` with its %XX escapes decoded, or nothing when an escape is malformed.
std::optional<std::string> percentDecode(std::string_view text);

} // namespace zindle
