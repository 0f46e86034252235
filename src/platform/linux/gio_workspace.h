// The workspace over GIO: addresses open in the application the desktop associates
// with their scheme (the default browser for web addresses).
#pragma once

#include "platform/workspace.h"

namespace zindle {

class GioWorkspace final : public Workspace {
public:
  void openUrl(const std::string& url) override;
};

} // namespace zindle
