// The update feed read with GLib's GMarkup, which knows no DTD and no entity beyond
// the five of XML; a DOCTYPE declaration is refused outright, and so is a feed
// nested deeper than kMaximumFeedDepth elements (the root counting one). Reading is
// linear in the feed: only the open item is tracked, not the path to it.
#pragma once

#include "platform/appcast_parser.h"

#include <cstddef>

namespace zindle {

inline constexpr std::size_t kMaximumFeedDepth = 32;

class GMarkupAppcastParser final : public AppcastParser {
public:
  std::optional<std::vector<AppcastItem>> parse(std::string_view xml) const override;
};

} // namespace zindle
