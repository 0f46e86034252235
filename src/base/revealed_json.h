// Reading JSON text that holds revealed content.
#pragma once

#include "base/json.h"

#include <string_view>

namespace zindle {

// Parses text that holds revealed content into the same value parseJson gives, and
// refuses the same texts (nesting deeper than kMaxJsonDepth included), but leaves
// no copy of any part of the text behind in memory it gives back: strings are
// decoded straight into the buffers the value keeps. The error, a Failure of domain
// "JSON" and code 3840, names no part of the text. The caller wipes the value.
Json parseRevealedJson(std::string_view text);

} // namespace zindle
