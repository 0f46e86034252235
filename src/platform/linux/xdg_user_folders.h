// The XDG base directories: $XDG_DATA_HOME and $XDG_CONFIG_HOME when they are
// absolute paths, else ~/.local/share and ~/.config.
#pragma once

#include "platform/user_folders.h"

namespace zindle {

class XdgUserFolders final : public UserFolders {
public:
  std::filesystem::path dataHome() const override;
  std::filesystem::path configHome() const;
};

} // namespace zindle
