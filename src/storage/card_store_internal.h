// Helpers shared by the source files of CardStore; not part of its interface.
#pragma once

#include "base/json.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zindle::store_detail {

// An array whose every element is an object: the only list of records that reads
// as what it holds.
bool isArrayOfObjects(const Json& value);

// 1 to 160 UTF-8 bytes without a character of category Cc or Cf.
bool isValidCardId(std::string_view id);

// The form under which ids are compared: canonically equivalent texts share it.
std::string canonicalKey(std::string_view text);

// The canonical keys of the text values of `key` across `records`.
std::set<std::string> textValues(const Json& records, std::string_view key);

// The array of strings under `key`, or nothing when it is missing or anything else.
std::optional<std::vector<std::string>> stringList(const Json& document, std::string_view key);

} // namespace zindle::store_detail
