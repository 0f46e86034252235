// UserFolders names the per-user folders the application keeps its files in. It only
// computes locations; whoever stores something there creates the folder.
#pragma once

#include <filesystem>

namespace zindle {

class UserFolders {
public:
  virtual ~UserFolders() = default;

  // The folder for the user's application data ($XDG_DATA_HOME on Linux).
  virtual std::filesystem::path dataHome() const = 0;
  // The folder for caches ($XDG_CACHE_HOME).
  virtual std::filesystem::path cacheHome() const = 0;
  // Where the user's downloads go, else the home folder.
  virtual std::filesystem::path downloads() const = 0;
  // The user's documents folder; empty when the user has none named.
  virtual std::filesystem::path documents() const = 0;
  virtual std::filesystem::path home() const = 0;
};

} // namespace zindle
