// The workspace over GIO: addresses open in the application the desktop associates
// with their scheme (the default browser for web addresses); files are shown through
// the session's org.freedesktop.FileManager1, or their folder is opened when no file
// manager answers there.
#pragma once

#include "platform/workspace.h"

namespace zindle {

class GioWorkspace final : public Workspace {
public:
  void openUrl(const std::string& url) override;
  void revealFile(const std::filesystem::path& file) override;
};

} // namespace zindle
