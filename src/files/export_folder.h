// Where an export's save panel starts: the folder of the last export while it is
// still a folder, else the user's documents folder, else the home folder; never
// the program's working directory, which means nothing to the user. The last
// folder is kept for the process's life only, so that where unencrypted copies went
// is written down nowhere.
#pragma once

#include "platform/user_folders.h"
#include "storage/file_system.h"

#include <filesystem>

namespace zindle {

std::filesystem::path exportStartFolder(const std::filesystem::path& lastExportFolder,
                                        const UserFolders& folders, FileSystem& fs);

} // namespace zindle
