// Workspace hands things to the rest of the desktop: an address opened with the
// user's default application for it (a web address in the default browser), a file
// shown in the file manager.
// Nothing is reported back; an address that no application takes is dropped.
#pragma once

#include <filesystem>
#include <string>

namespace zindle {

class Workspace {
public:
  virtual ~Workspace() = default;

  virtual void openUrl(const std::string& url) = 0;
  // Shows `file` selected in the file manager (org.freedesktop.FileManager1), else
  // opens the folder it is in.
  virtual void revealFile(const std::filesystem::path& file) = 0;
};

} // namespace zindle
