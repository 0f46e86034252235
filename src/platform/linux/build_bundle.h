// The bundle as the build configured it: the identifier and version are CMake
// settings, and the resources are installed beside the program in share/zindle, or
// read from the source tree when the program runs from its build tree.
#pragma once

#include "platform/bundle.h"

namespace zindle {

class BuildBundle final : public Bundle {
public:
  BuildBundle();

  std::optional<std::string> identifier() const override;
  std::string version() const override;
  std::string build() const override;
  std::filesystem::path resourcesDirectory() const override { return resources_; }
  std::filesystem::path executable() const override { return executable_; }
  std::string updateHost() const override;
  std::string updatePublicKey() const override;

private:
  std::filesystem::path executable_;
  std::filesystem::path resources_;
};

} // namespace zindle
