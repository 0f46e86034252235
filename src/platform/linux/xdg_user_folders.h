// The XDG base directories: $XDG_DATA_HOME, $XDG_CONFIG_HOME and $XDG_CACHE_HOME
// when they are absolute paths, else ~/.local/share, ~/.config and ~/.cache; the
// user's download folder (xdg-user-dirs), else the home folder; the user's
// documents folder (xdg-user-dirs), else none.
#pragma once

#include "platform/user_folders.h"

namespace zindle {

class XdgUserFolders final : public UserFolders {
public:
  std::filesystem::path dataHome() const override;
  std::filesystem::path cacheHome() const override;
  std::filesystem::path downloads() const override;
  std::filesystem::path documents() const override;
  std::filesystem::path home() const override;
  std::filesystem::path configHome() const;
};

} // namespace zindle
