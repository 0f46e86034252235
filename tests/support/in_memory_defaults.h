// User defaults held in a map.
#pragma once

#include "platform/user_defaults.h"

#include <cmath>
#include <map>
#include <string>

namespace zindle::test {

// Numbers and strings live in separate maps, and a key absent from the map asked gives nullopt.
// Both maps are public, so a test can fill or inspect them directly.
class InMemoryDefaults : public UserDefaults {
public:
  ~InMemoryDefaults() override;
  std::optional<double> number(const std::string& key) const override {
    auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional<double>(it->second);
  }
  void setNumber(const std::string& key, double value) override {
    // NaN and infinities are ignored, and an earlier value under the key stays.
    if (std::isfinite(value))
      values[key] = value;
  }
  // A key may be in both maps, so both are cleared; an absent key does nothing.
  void remove(const std::string& key) override {
    values.erase(key);
    strings.erase(key);
  }
  std::optional<std::string> string(const std::string& key) const override {
    auto it = strings.find(key);
    return it == strings.end() ? std::nullopt : std::optional<std::string>(it->second);
  }

  std::map<std::string, double> values;
  std::map<std::string, std::string> strings;
};

} // namespace zindle::test
