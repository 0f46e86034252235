/*
 * Answers for the bundle from build-time settings, and works out the program's path and resources
 * folder once, in the constructor.
 */
#include "platform/linux/build_bundle.h"

#include <system_error>

namespace zindle {

BuildBundle::BuildBundle() {
  std::error_code error;
  // The kernel's link to the running binary; when it cannot be read, the path stays empty and
  // nothing is thrown.
  executable_ = std::filesystem::read_symlink("/proc/self/exe", error);
  resources_ = resolveResourcesDirectory(executable_, ZINDLE_INSTALL_BINDIR,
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

std::string BuildBundle::updateHost() const {
  return ZINDLE_UPDATE_HOST;
}

std::string BuildBundle::updatePublicKey() const {
  return ZINDLE_UPDATE_PUBLIC_KEY;
}

} // namespace zindle
