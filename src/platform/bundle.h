// Bundle describes the application as it was built and installed: its identifier,
// its version and build number (empty when the build set none) and the folder its resources (web
// front end, themes, sounds) are read from.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zindle {

class Bundle {
public:
  virtual ~Bundle() = default;

  virtual std::optional<std::string> identifier() const = 0;
  virtual std::string version() const = 0;
  virtual std::string build() const = 0;
  virtual std::filesystem::path resourcesDirectory() const = 0;
  // The running program, links resolved.
  virtual std::filesystem::path executable() const = 0;
  // The update host and the update public key (Base64 of the raw Ed25519 key): build
  // settings, empty when the build has none, and then the application never checks.
  virtual std::string updateHost() const = 0;
  virtual std::string updatePublicKey() const = 0;
};

// Where the resources of a program at `executable` are: `dataSubdirectory` of the
// installation prefix when the program sits in `binSubdirectory` of that prefix and
// the folder exists; otherwise `sourceResources` (the source tree's, for a program
// run from its build tree) when that exists; otherwise the installed location.
std::filesystem::path resolveResourcesDirectory(const std::filesystem::path& executable,
                                                const std::filesystem::path& binSubdirectory,
                                                const std::filesystem::path& dataSubdirectory,
                                                const std::filesystem::path& sourceResources);

} // namespace zindle
