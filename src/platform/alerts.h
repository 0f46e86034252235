// Alerts shows the application's modal alerts: a message, an informative text below
// it and a single default button. The call returns when the user dismisses the alert.
#pragma once

#include <string>

namespace zindle {

class Alerts {
public:
  virtual ~Alerts() = default;

  virtual void showModal(const std::string& message, const std::string& informative) = 0;
};

} // namespace zindle
