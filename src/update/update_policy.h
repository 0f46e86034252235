// Where updates come from: the feed's address on the update host, and the strict
// rule for which addresses an update archive may be downloaded from. The host is a
// build setting; the same host is the only one downloads are accepted from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zindle::ZindleUpdatePolicy {

inline constexpr const char* kFeedPath = "/downloads/zindle/appcast.xml";
inline constexpr const char* kDownloadFolder = "/downloads/zindle/";

// "https://" + host + the feed's path.
std::string feedURL(std::string_view host);

// True only for "https://HOST/downloads/zindle/Zindle-…-notarized.zip" on exactly
// `host`, port absent or 443, with no user, password, query or fragment (an empty
// one counts), the archive directly in that folder and its decoded path free of
// "..", "%", NUL and invalid UTF-8.
bool acceptsDownload(const std::optional<std::string>& url, std::string_view host);

} // namespace zindle::ZindleUpdatePolicy
