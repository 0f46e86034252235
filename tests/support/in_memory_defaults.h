// User defaults held in a map.
#pragma once

#include "platform/user_defaults.h"

#include <cmath>
#include <map>

namespace zindle::test {

class InMemoryDefaults : public UserDefaults {
public:
  std::optional<double> number(const std::string& key) const override {
    auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional<double>(it->second);
  }
  void setNumber(const std::string& key, double value) override {
    if (std::isfinite(value))
      values[key] = value;
  }
  void remove(const std::string& key) override { values.erase(key); }

  std::map<std::string, double> values;
};

} // namespace zindle::test
