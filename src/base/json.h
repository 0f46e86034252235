// JSON values of the stored documents and the bridge. nlohmann::json keeps object
// keys in a std::map, so every document serializes with its keys sorted.
#pragma once

#include "base/secret_bytes.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

using Json = nlohmann::json;

// How deep arrays and objects may nest in what the system accepts or stores: far
// beyond any real document, and well within what the recursive serializer's stack
// can take.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Whether `value` nests arrays and objects more than `limit` deep. A scalar is 0
// deep, an empty array or object 1. Walks without recursion and stops at the limit.
bool jsonNestedDeeperThan(const Json& value, std::size_t limit = kMaxJsonDepth);
// The same test on JSON text before it is parsed; brackets inside strings do not
// count, nor does anything after a NUL byte, where the parsers stop. Only
// meaningful for well-formed text, which the parser checks anyway.
bool jsonTextNestedDeeperThan(std::string_view text, std::size_t limit = kMaxJsonDepth);

// Compact, key-sorted UTF-8 text. Throws Failure on text that is not valid UTF-8
// and on a value nested deeper than kMaxJsonDepth.
std::string toJsonText(const Json& value);
// The same text for a value that holds revealed content, written into a buffer
// whose every earlier allocation is wiped as it grows.
SecretString toSecretJsonText(const Json& value);

// Appends the text toJsonText gives `value` to `out`, refusing a value nested
// deeper than `depthLimit` as toJsonText refuses one deeper than kMaxJsonDepth.
void appendJsonText(std::string& out, const Json& value, std::size_t depthLimit = kMaxJsonDepth);

// Appends the compact, key-sorted text of `object` in which `key` holds what
// `writeValue` appends, in place of its value in `object` and at its sorted place
// whether `object` has it or not: a large document written from parts kept as
// text. The caller checks the depth of what it writes.
void appendObjectText(std::string& out, const Json& object, std::string_view key,
                      const std::function<void(std::string&)>& writeValue);

// Equal and of the same kinds throughout, so that both have the same text: unlike
// ==, 1 and 1.0 differ here.
bool identicalJson(const Json& a, const Json& b);

// Parses JSON text; throws Failure (domain "JSON", code 3840) when the
// text is not JSON.
Json parseJson(std::string_view text);

// Tolerant readers: a missing key or a value of another type reads as absent.
const Json* member(const Json& object, std::string_view key);
std::optional<std::string> stringMember(const Json& object, std::string_view key);
// A Boolean that is absent or not a Boolean counts as false.
bool boolMember(const Json& object, std::string_view key);
// A number that is finite; a Boolean, NaN or an infinity reads as absent.
std::optional<double> finiteNumber(const Json& object, std::string_view key);
const Json* objectMember(const Json& object, std::string_view key);
const Json* arrayMember(const Json& object, std::string_view key);
// An array whose elements are all strings; any other value reads as absent.
std::optional<std::vector<std::string>> stringArrayMember(const Json& object, std::string_view key);

// Overwrites every string value inside `value` and leaves it null, for JSON that
// held revealed content. Object keys are names, not content, and are released as
// they are.
void wipeJson(Json& value);

// JSON that holds revealed content and is wiped when it goes: for a value that waits
// in work that may be dropped unrun.
class WipedJson {
public:
  explicit WipedJson(Json value) : value_(std::move(value)) {}
  ~WipedJson() { wipeJson(value_); }
  WipedJson(WipedJson&& other) noexcept : value_(std::move(other.value_)) {
    other.value_ = nullptr;
  }
  WipedJson& operator=(WipedJson&&) = delete;
  WipedJson(const WipedJson&) = delete;
  WipedJson& operator=(const WipedJson&) = delete;

  Json& operator*() { return value_; }
  const Json& operator*() const { return value_; }

private:
  Json value_;
};

} // namespace zindle
