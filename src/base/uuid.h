// UUID strings in the canonical upper-case 36-character form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zindle {

// A fresh random (version 4) UUID, upper case.
std::string makeUuid();

// The canonical upper-case form of a UUID written in either case, or nothing when
// `text` is not exactly 8-4-4-4-12 hexadecimal digits.
std::optional<std::string> canonicalUuid(std::string_view text);

inline bool isUuid(std::string_view text) { return canonicalUuid(text).has_value(); }

} // namespace zindle
