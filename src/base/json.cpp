#include "base/json.h"

#include "base/failure.h"
#include "base/secret_bytes.h"

namespace zindle {

std::string toJsonText(const Json& value) {
  try {
    return value.dump();
  } catch (const Json::exception& e) {
    throw Failure("JSON", 4866, e.what());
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
