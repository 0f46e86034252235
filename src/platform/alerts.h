// Alerts shows the application's modal alerts: a message, an informative text below
// it and a single default button, or a choice of buttons. The call returns when the user dismisses
// the alert.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zindle {

class Alerts {
public:
  virtual ~Alerts() = default;

  virtual void showModal(const std::string& message, const std::string& informative) = 0;
  // The same with the given buttons, the first the default; the index of the one
  // chosen, or the last one's when the alert was closed otherwise.
  virtual std::size_t showChoice(const std::string& message, const std::string& informative,
                                 const std::vector<std::string>& buttons) = 0;
};

} // namespace zindle
