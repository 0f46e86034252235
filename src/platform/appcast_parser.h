// AppcastParser reads the update feed, a small RSS document: one AppcastItem per
// <item>. No document type declaration is accepted and no entity but the five of
// XML (and character references).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

// One <item>: zindle:version (the build), zindle:shortVersionString,
// zindle:installationType and its <enclosure>'s attributes, as written.
struct AppcastItem {
  std::string build;
  std::string shortVersion;
  std::string installationType;
  bool hasEnclosure = false;
  std::optional<std::string> url;
  std::string length;
  std::string type;
  std::string sha256;
  std::string signature;
};

class AppcastParser {
public:
  virtual ~AppcastParser() = default;

  // The items in document order, or nothing when the text is not a well-formed feed
  // (malformed or truncated XML, a DOCTYPE, an unknown entity, no <rss> root).
  virtual std::optional<std::vector<AppcastItem>> parse(std::string_view xml) const = 0;
};

} // namespace zindle
