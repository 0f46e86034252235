// The workspace over GIO: addresses open in the application the desktop associates
// with their scheme (the default browser for web addresses); files are shown through
// the session's org.freedesktop.FileManager1, or their folder is opened when no file
// manager answers there; a reveal that neither could do says so.
#pragma once

#include "platform/workspace.h"

namespace zindle {

class GioWorkspace final : public Workspace {
public:
  void openUrl(const std::string& url) override;
  void revealFile(const std::filesystem::path& file, std::function<void(bool shown)> done) override;
};

} // namespace zindle
