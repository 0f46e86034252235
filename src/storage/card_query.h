// CardQuery decides whether one card belongs in the native card list for the
// list's group selection and search text. A blank search shows the selected group
// ("all", "" for the cards in no group, or a group id); any other search covers
// every group and keeps the cards whose title and content hold every word of it,
// with case and diacritics folded. A protected card is searched by its title and
// by its content only while that content is revealed. A pure predicate: no state,
// no failure.
#pragma once

#include "base/json.h"

#include <optional>
#include <string_view>

namespace zindle {

class CardQuery {
public:
  CardQuery() = delete;

  // `card` is a public card; `revealedValue` the shown content of a protected card.
  static bool matches(const Json& card, std::string_view groupID, std::string_view query,
                      std::optional<std::string_view> revealedValue = std::nullopt);
};

} // namespace zindle
