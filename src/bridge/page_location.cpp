/*
 * Finds the front end's page and recognizes it again by the file a path leads to, not by its
 * spelling: symbolic links are resolved on both sides before the comparison.
 */
#include "bridge/page_location.h"

#include "base/file_url.h"

#include <system_error>

namespace zindle {

std::filesystem::path resolvedResources(const std::filesystem::path& resources) {
  if (resources.empty())
    return resources;
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(resources, error);
  return error ? resources.lexically_normal() : resolved;
}

std::optional<std::filesystem::path> expectedPagePath(const std::filesystem::path& resources) {
  if (resources.empty())
    return std::nullopt;
  std::error_code error;
  std::filesystem::path page = std::filesystem::canonical(resources / kWebPagePath, error);
  // Tested after links are resolved, so a directory named index.html yields nothing.
  if (error || !std::filesystem::is_regular_file(page, error))
    return std::nullopt;
  return page;
}

bool isExpectedPage(std::string_view frameUrl, const std::filesystem::path& expectedPage) {
  const auto url = parseFileUrl(frameUrl);
  if (!url || url->hasQuery || url->hasFragment)
    return false;
  std::error_code error;
  // Fails for a file that no longer exists, which then counts as no match. The comparison is by
  // path, so expectedPage must be canonical too, as expectedPagePath returns it.
  const std::filesystem::path file = std::filesystem::canonical(url->path, error);
  return !error && file == expectedPage;
}

} // namespace zindle
