/*
 * Finds the folder a program reads its resources from, working back from where the program lies to
 * an installation prefix and falling back to the source tree.
 */
#include "platform/bundle.h"

#include <system_error>
#include <vector>

namespace zindle {
namespace {

// A path that cannot be examined counts as no directory; nothing is thrown.
bool isDirectory(const std::filesystem::path& path) {
  std::error_code ignored;
  return !path.empty() && std::filesystem::is_directory(path, ignored);
}

// The prefix whose `binSubdirectory` holds `folder`, or nothing.
std::optional<std::filesystem::path> prefixOf(std::filesystem::path folder,
                                              const std::filesystem::path& binSubdirectory) {
  std::vector<std::filesystem::path> components(binSubdirectory.begin(), binSubdirectory.end());
  // Matches from the innermost folder outwards: for lib/app and the folder /opt/x/lib/app, app and
  // then lib are stripped and /opt/x is left.
  for (auto it = components.rbegin(); it != components.rend(); ++it) {
    // A trailing slash yields an empty last component, which names no folder.
    if (it->empty())
      continue;
    if (folder.filename() != *it)
      return std::nullopt;
    folder = folder.parent_path();
  }
  return folder;
}

} // namespace

std::filesystem::path resolveResourcesDirectory(const std::filesystem::path& executable,
                                                const std::filesystem::path& binSubdirectory,
                                                const std::filesystem::path& dataSubdirectory,
                                                const std::filesystem::path& sourceResources) {
  std::optional<std::filesystem::path> installed;
  // An absolute data path would replace the prefix in the join below, so both must be relative.
  if (binSubdirectory.is_relative() && dataSubdirectory.is_relative()) {
    if (auto prefix = prefixOf(executable.parent_path(), binSubdirectory))
      installed = *prefix / dataSubdirectory;
  }
  if (installed && isDirectory(*installed))
    return *installed;
  if (isDirectory(sourceResources))
    return sourceResources;
  return installed ? *installed : sourceResources;
}

} // namespace zindle
