#include "files/export_folder.h"

#include <sys/stat.h>

namespace zindle {
namespace {

bool isFolder(const std::filesystem::path& path, FileSystem& fs) {
  struct stat info {};
  return path.is_absolute() && fs.stat(path.native(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::filesystem::path exportStartFolder(const std::filesystem::path& lastExportFolder,
                                        const UserFolders& folders, FileSystem& fs) {
  for (const std::filesystem::path& folder : {lastExportFolder, folders.documents()})
    if (isFolder(folder, fs))
      return folder;
  return folders.home();
}

} // namespace zindle
