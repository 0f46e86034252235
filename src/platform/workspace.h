// Workspace hands things to the rest of the desktop: an address opened with the
// user's default application for it (a web address in the default browser).
// Nothing is reported back; an address that no application takes is dropped.
#pragma once

#include <string>

namespace zindle {

class Workspace {
public:
  virtual ~Workspace() = default;

  virtual void openUrl(const std::string& url) = 0;
};

} // namespace zindle
