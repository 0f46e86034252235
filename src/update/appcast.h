// Versions of the update feed as dotted decimal builds, and the choice of the update
// to offer.
#pragma once

#include "platform/appcast_parser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

// The numbers of a dotted decimal build ("12", "1.4.10"), or nothing when it is not
// one: digits only, no empty or over-long component.
std::optional<std::vector<std::uint32_t>> parseBuild(std::string_view build);

// <0, 0 or >0 as `a` is older, the same or newer than `b`; missing trailing
// components count as 0. Both must have parsed.
int compareBuilds(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);

// The newest item whose build is newer than `currentBuild`, or nothing. Items with a
// malformed build or no enclosure are skipped; of equal builds the first wins.
std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items,
                                        std::string_view currentBuild);

} // namespace zindle
