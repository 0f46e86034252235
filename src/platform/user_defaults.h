// UserDefaults keeps the few small values that live outside the state document, such
// as the launcher's remembered position ("orbX", "orbY") and the running countdown's
// end ("timerDeadline"). They are not secret and a lost value is never an error.
#pragma once

#include <optional>
#include <string>

namespace zindle {

class UserDefaults {
public:
  virtual ~UserDefaults() = default;

  virtual std::optional<double> number(const std::string& key) const = 0;
  // A value that is not finite is not stored.
  virtual void setNumber(const std::string& key, double value) = 0;
  virtual void remove(const std::string& key) = 0;
};

} // namespace zindle
