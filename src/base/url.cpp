/*
 * Cuts an absolute URL into parts by shrinking one view: the scheme comes off the front, then
 * fragment, query and path off the back, and what remains is the authority, split into user info,
 * port and host. Each part is copied out, so the result doesn't depend on the caller's text.
 * Decoding escapes is a separate function that splitting never calls, because a decoded %2F or %40
 * would look like a delimiter.
 */
#include "base/url.h"

#include <algorithm>

namespace zindle {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool validScheme(std::string_view scheme) {
  if (scheme.empty() || !isAlpha(scheme.front()))
    return false;
  return std::ranges::all_of(scheme, [](char c) {
    return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

} // namespace

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text: in "a%4" the escape starts at 1 and 1 + 2 reaches the
    // size 3, so it is refused, while "%41" passes.
    if (i + 2 >= text.size())
      return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0)
      return std::nullopt;
    // "%C3" gives 12 * 16 + 3 = 195. Any byte value can result, zero included.
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

std::optional<UrlParts> splitUrl(std::string_view url) {
  // Spaces, controls and backslashes are read differently by different parsers.
  if (std::ranges::any_of(url, [](unsigned char c) { return c <= 0x20 || c == 0x7f || c == '\\'; }))
    return std::nullopt;
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || !validScheme(url.substr(0, colon)))
    return std::nullopt;
  UrlParts parts;
  parts.scheme = url.substr(0, colon);
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//"))
    return std::nullopt;
  rest.remove_prefix(2);

  // The fragment goes first because it may itself hold '?' or '/': "h/p?a#b?c" has the query "a"
  // and the fragment "b?c".
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    parts.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  // Cut before looking for the path, or the slash in "h?next=/x" would end the host.
  if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
    parts.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  parts.path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash));

  // The last '@' ends the user info, so "a@b@h" has the user "a@b" and the host "h".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userInfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
    // The first colon separates, so a password may contain more of them. Without one the whole
    // text is the user and the password stays absent.
    const std::size_t separator = userInfo.find(':');
    parts.user = std::string(userInfo.substr(0, separator));
    if (separator != std::string_view::npos)
      parts.password = std::string(userInfo.substr(separator + 1));
  }
  if (authority.find_first_of("[]@") != std::string_view::npos)
    return std::nullopt;
  if (const std::size_t portColon = authority.find(':'); portColon != std::string_view::npos) {
    parts.port = std::string(authority.substr(portColon + 1));
    authority = authority.substr(0, portColon);
    if (parts.port->find(':') != std::string::npos)
      return std::nullopt;
  }
  if (authority.empty())
    return std::nullopt;
  parts.host = authority;
  return parts;
}

} // namespace zindle
