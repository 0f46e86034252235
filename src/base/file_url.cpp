/*
 * Turns a file URL into an absolute local path and builds one from a path. parseFileUrl takes the
 * scheme from urlScheme, cuts off the fragment and query, checks the host, then decodes the path
 * one component at a time. Splitting comes before decoding, so an escaped slash cannot act as a
 * separator. No state is kept between calls, and the view urlScheme returns points into the
 * caller's text.
 */
#include "base/file_url.h"

#include "base/url.h"

#include <algorithm>

namespace zindle {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  return std::ranges::equal(a, b,
                            [&](unsigned char x, unsigned char y) { return lower(x) == lower(y); });
}

// Decodes one path component; nothing when an escape is malformed or gives a byte
// that cannot stand inside a file name.
std::optional<std::string> decodeComponent(std::string_view text) {
  auto out = percentDecode(text);
  // The explicit length 2 keeps the NUL in the search set; read as a C string, the set would end
  // after the slash.
  if (!out || out->find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    return std::nullopt;
  return out;
}

} // namespace

std::optional<std::string_view> urlScheme(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0)
    return std::nullopt;
  const std::string_view scheme = url.substr(0, colon);
  // In "a/b:c" the colon comes after a slash, so it sits inside a relative path and ends no
  // scheme.
  if (scheme.find_first_of("/?#") != std::string_view::npos)
    return std::nullopt;
  return scheme;
}

std::optional<FileUrl> parseFileUrl(std::string_view url) {
  const auto scheme = urlScheme(url);
  if (!scheme || !equalsIgnoringCase(*scheme, "file"))
    return std::nullopt;
  std::string_view rest = url.substr(scheme->size() + 1);
  if (!rest.starts_with("//"))
    return std::nullopt;
  rest.remove_prefix(2);

  FileUrl result;
  // The fragment is cut first because it may hold a question mark itself: "/a#b?c" has a fragment
  // and no query.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    result.hasFragment = true;
    rest = rest.substr(0, hash);
  }
  if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
    result.hasQuery = true;
    rest = rest.substr(0, question);
  }
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos)
    return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !equalsIgnoringCase(host, "localhost"))
    return std::nullopt;

  std::string path;
  std::string_view components = rest.substr(slash);
  while (!components.empty()) {
    components.remove_prefix(1); // the "/"
    const std::size_t next = components.find('/');
    const std::string_view raw = components.substr(0, next);
    components = next == std::string_view::npos ? std::string_view() : components.substr(next);
    const auto component = decodeComponent(raw);
    // Compared after decoding, so "%2e%2e" is refused just as ".." is.
    if (!component || *component == "." || *component == "..")
      return std::nullopt;
    // Empty components are kept: "/a//b" stays as it is, and so does a trailing slash.
    path += '/';
    path += *component;
  }
  result.path = path.empty() ? "/" : path;
  return result;
}

std::string fileUrlOf(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 0x7F; 0xC3 becomes "%C3".
  for (const unsigned char c : path.string()) {
    const bool unreserved =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (unreserved || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 15]);
    }
  }
  return url;
}

} // namespace zindle
