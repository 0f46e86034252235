/*
 * Builds the feed's address and judges an archive's by elimination, first its separate parts and
 * then its decoded path, where one failed check refuses it.
 */
#include "update/update_policy.h"

#include "base/unicode.h"
#include "base/url.h"

#include <cstring>

namespace zindle::ZindleUpdatePolicy {
namespace {

bool portAllowed(const std::optional<std::string>& port) {
  if (!port)
    return true;
  // Five digits at most keep stoi within range. "0443" passes as 443, while an empty port is
  // refused.
  if (port->empty() || port->size() > 5 ||
      port->find_first_not_of("0123456789") != std::string::npos)
    return false;
  return std::stoi(*port) == 443;
}

} // namespace

std::string feedURL(std::string_view host) {
  return "https://" + std::string(host) + kFeedPath;
}

bool acceptsDownload(const std::optional<std::string>& url, std::string_view host) {
  if (!url || host.empty())
    return false;
  const auto parts = splitUrl(*url);
  if (!parts)
    return false;
  if (parts->scheme != "https")
    return false;
  if (parts->host != host)
    return false;
  if (!portAllowed(parts->port))
    return false;
  if (parts->user || parts->password || parts->query || parts->fragment)
    return false;
  const auto path = percentDecode(parts->path);
  if (!path || !unicode::isValidUtf8(*path) || path->find('\0') != std::string::npos)
    return false;
  if (!path->starts_with("/downloads/zindle/Zindle-") || !path->ends_with("-notarized.zip"))
    return false;
  // The path is decoded once, so a remaining "%" means double encoding: "%252e" has become "%2e".
  if (path->find("..") != std::string::npos || path->find('%') != std::string::npos)
    return false;
  // Any slash after the folder, even one written as "%2F", is refused.
  return path->find('/', std::strlen(kDownloadFolder)) == std::string::npos;
}

} // namespace zindle::ZindleUpdatePolicy
