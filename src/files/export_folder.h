// Where an export's save panel starts: the folder of the last export while it is
// still a folder, else the user's documents folder, else the home folder; never
// the program's working directory, which means nothing to the user. The last
// folder is kept for the process's life only, so that where unencrypted copies went
// is written down nowhere.
#pragma once

#include "platform/file_system.h"
#include "platform/user_folders.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace zindle {

std::filesystem::path exportStartFolder(const std::filesystem::path& lastExportFolder,
                                        const UserFolders& folders, FileSystem& fs);

// The name an export's save panel suggests. A stored name came from outside (an
// import, another machine) and the panel joins a name with a slash to its folder,
// so only a plain name is offered: no control characters, path parts joined by
// "_" with "." and ".." parts dropped, no leading dots that would hide the copy.
// When nothing is left, the fallback.
std::string exportFileName(std::string_view stored, std::string_view fallback);

// Where an export went, as a notice names it: inside `home` as "~/...", elsewhere the
// whole path; a name that is not UTF-8 gets U+FFFD where it cannot be read, and
// control characters are left out.
std::string exportedPlace(const std::filesystem::path& file, const std::filesystem::path& home);

} // namespace zindle
