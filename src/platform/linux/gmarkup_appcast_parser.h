// The update feed read with GLib's GMarkup, which knows no DTD and no entity beyond
// the five of XML; a DOCTYPE declaration is refused outright.
#pragma once

#include "platform/appcast_parser.h"

namespace zindle {

class GMarkupAppcastParser final : public AppcastParser {
public:
  std::optional<std::vector<AppcastItem>> parse(std::string_view xml) const override;
};

} // namespace zindle
