#include "platform/linux/build_bundle.h"

#include <system_error>

namespace zindle {

BuildBundle::BuildBundle() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  resources_ = resolveResourcesDirectory(executable, ZINDLE_INSTALL_BINDIR,
                                         ZINDLE_INSTALL_RESOURCES, ZINDLE_SOURCE_RESOURCES);
}

std::optional<std::string> BuildBundle::identifier() const {
  const std::string id = ZINDLE_BUNDLE_ID;
  if (id.empty())
    return std::nullopt;
  return id;
}

std::string BuildBundle::version() const {
  return ZINDLE_VERSION;
}

std::string BuildBundle::build() const {
  return ZINDLE_BUILD;
}

} // namespace zindle
