// UserDefaults keeps the few small values that live outside the state document, such
// as the launcher's remembered position ("orbX", "orbY") and the running countdown's
// end ("timerDeadline"), and a few settings a user may set by hand
// ("exchangeRatesHost"). They are not secret and a lost value is never an error.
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
  // A text value, such as a setting the user wrote by hand; none where the store
  // keeps no text.
  virtual std::optional<std::string> string(const std::string&) const { return std::nullopt; }
};

} // namespace zindle
