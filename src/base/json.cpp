#include "base/json.h"

#include "base/failure.h"
#include "base/secret_bytes.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace zindle {
namespace {

// Serializes as Json::dump does (compact, strict about UTF-8) into any string type.
template <typename Text> Text serialized(const Json& value) {
  // The serializer recurses once per level.
  if (jsonNestedDeeperThan(value))
    throw Failure("JSON", 4866, "The data is nested too deeply to be written.");
  Text text;
  try {
    nlohmann::detail::serializer<Json> serializer(
        nlohmann::detail::output_adapter<char, Text>(text), ' ', Json::error_handler_t::strict);
    serializer.dump(value, false, false, 0);
  } catch (const Json::exception& e) {
    throw Failure("JSON", 4866, e.what());
  }
  return text;
}

} // namespace

bool jsonNestedDeeperThan(const Json& value, std::size_t limit) {
  std::vector<std::pair<const Json*, std::size_t>> pending;
  if (value.is_structured())
    pending.emplace_back(&value, 1);
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > limit)
      return true;
    for (const Json& child : *node)
      if (child.is_structured())
        pending.emplace_back(&child, depth + 1);
  }
  return false;
}

bool jsonTextNestedDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit)
        return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string toJsonText(const Json& value) {
  return serialized<std::string>(value);
}

SecretString toSecretJsonText(const Json& value) {
  return serialized<SecretString>(value);
}

void appendJsonText(std::string& out, const Json& value, std::size_t depthLimit) {
  if (jsonNestedDeeperThan(value, depthLimit))
    throw Failure("JSON", 4866, "The data is nested too deeply to be written.");
  try {
    nlohmann::detail::serializer<Json> serializer(
        nlohmann::detail::output_adapter<char, std::string>(out), ' ',
        Json::error_handler_t::strict);
    serializer.dump(value, false, false, 0);
  } catch (const Json::exception& e) {
    throw Failure("JSON", 4866, e.what());
  }
}

void appendObjectText(std::string& out, const Json& object, std::string_view key,
                      const std::function<void(std::string&)>& writeValue) {
  bool first = true, written = false;
  const auto writeKey = [&](std::string_view name) {
    out += first ? '{' : ',';
    first = false;
    appendJsonText(out, Json(std::string(name)));
    out += ':';
  };
  for (const auto& [name, value] : object.items()) {
    if (!written && std::string_view(name) >= key) {
      writeKey(key);
      writeValue(out);
      written = true;
      if (name == key)
        continue;
    }
    writeKey(name);
    appendJsonText(out, value);
  }
  if (!written) {
    writeKey(key);
    writeValue(out);
  }
  out += '}';
}

bool identicalJson(const Json& a, const Json& b) {
  if (a.type() != b.type())
    return false;
  switch (a.type()) {
  case Json::value_t::object: {
    if (a.size() != b.size())
      return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
      if (i.key() != j.key() || !identicalJson(*i, *j))
        return false;
    return true;
  }
  case Json::value_t::array: {
    if (a.size() != b.size())
      return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!identicalJson(a[i], b[i]))
        return false;
    return true;
  }
  case Json::value_t::number_float:
    // -0.0 and 0.0 are written differently.
    return std::bit_cast<std::uint64_t>(a.get<double>()) ==
           std::bit_cast<std::uint64_t>(b.get<double>());
  default:
    return a == b;
  }
}

Json parseJson(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    throw Failure("JSON", 3840, e.what());
  }
}

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object())
    return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> stringMember(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_string())
    return std::nullopt;
  return value->get<std::string>();
}

std::optional<double> finiteNumber(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_number())
    return std::nullopt;
  const double number = value->get<double>();
  if (!std::isfinite(number))
    return std::nullopt;
  return number;
}

bool boolMember(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value && value->is_boolean() && value->get<bool>();
}

const Json* objectMember(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value && value->is_object() ? value : nullptr;
}

const Json* arrayMember(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value && value->is_array() ? value : nullptr;
}

std::optional<std::vector<std::string>> stringArrayMember(const Json& object,
                                                          std::string_view key) {
  const Json* array = arrayMember(object, key);
  if (!array)
    return std::nullopt;
  std::vector<std::string> strings;
  strings.reserve(array->size());
  for (const Json& element : *array) {
    if (!element.is_string())
      return std::nullopt;
    strings.push_back(element.get<std::string>());
  }
  return strings;
}

void wipeJson(Json& value) {
  if (value.is_string()) {
    wipeString(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (Json& element : value)
      wipeJson(element);
  }
  value = nullptr;
}

} // namespace zindle
