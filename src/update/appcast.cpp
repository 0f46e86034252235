/*
 * Turns dotted build strings into lists of numbers, orders such lists, and picks the feed item to
 * offer. newestUpdate parses each item's build and compares it first with the running build, then
 * with the best found so far.
 */
#include "update/appcast.h"

#include <algorithm>

namespace zindle {

std::optional<std::vector<std::uint32_t>> parseBuild(std::string_view build) {
  std::vector<std::uint32_t> numbers;
  while (true) {
    const std::size_t dot = build.find('.');
    const std::string_view part = build.substr(0, dot);
    // Nine digits give at most 999,999,999, which fits 32 bits, so the sum below cannot overflow.
    // "1..2" and "1." both end here on an empty part.
    if (part.empty() || part.size() > 9 ||
        !std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : part)
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
    numbers.push_back(value);
    if (dot == std::string_view::npos)
      return numbers;
    build.remove_prefix(dot + 1);
  }
}

int compareBuilds(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  const std::size_t count = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t x = i < a.size() ? a[i] : 0;
    const std::uint32_t y = i < b.size() ? b[i] : 0;
    if (x != y)
      return x < y ? -1 : 1;
  }
  return 0;
}

std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items,
                                        std::string_view currentBuild) {
  const auto current = parseBuild(currentBuild);
  std::optional<AppcastItem> best;
  std::vector<std::uint32_t> bestBuild;
  for (const AppcastItem& item : items) {
    const auto build = parseBuild(item.build);
    if (!build || !item.hasEnclosure)
      continue;
    // A current build that does not parse sets no lower bound: the newest well-formed item with an
    // enclosure then wins.
    if (current && compareBuilds(*build, *current) <= 0)
      continue;
    if (best && compareBuilds(*build, bestBuild) <= 0)
      continue;
    best = item;
    bestBuild = *build;
  }
  return best;
}

} // namespace zindle
