// Workspace hands things to the rest of the desktop: an address opened with the
// user's default application for it (a web address in the default browser), a file
// shown in the file manager. An address that no application takes is dropped; a
// file that nothing could show is reported.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace zindle {

class Workspace {
public:
  virtual ~Workspace() = default;

  virtual void openUrl(const std::string& url) = 0;
  // Shows `file` selected in the file manager (org.freedesktop.FileManager1), else
  // opens the folder it is in. `done`, when given, learns once whether either
  // worked, on the main thread, possibly before the call returns.
  virtual void revealFile(const std::filesystem::path& file,
                          std::function<void(bool shown)> done) = 0;
};

} // namespace zindle
