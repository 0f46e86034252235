// JSON values of the stored documents and the bridge. nlohmann::json keeps object
// keys in a std::map, so every document serializes with its keys sorted.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

using Json = nlohmann::json;

// Compact, key-sorted UTF-8 text. Throws Failure on text that is not valid UTF-8.
std::string toJsonText(const Json& value);

// Parses JSON text; throws Failure (domain "JSON", code 3840) when the
// text is not JSON.
Json parseJson(std::string_view text);

// Tolerant readers: a missing key or a value of another type reads as absent.
const Json* member(const Json& object, std::string_view key);
std::optional<std::string> stringMember(const Json& object, std::string_view key);
// A Boolean that is absent or not a Boolean counts as false.
bool boolMember(const Json& object, std::string_view key);
const Json* objectMember(const Json& object, std::string_view key);
const Json* arrayMember(const Json& object, std::string_view key);
// An array whose elements are all strings; any other value reads as absent.
std::optional<std::vector<std::string>> stringArrayMember(const Json& object, std::string_view key);

// Overwrites every string value inside `value` and leaves it null, for JSON that
// held revealed content. Object keys are names, not content, and are released as
// they are.
void wipeJson(Json& value);

} // namespace zindle
