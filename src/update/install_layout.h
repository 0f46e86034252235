// Where Zindle can replace itself. `make install` lays out
// PREFIX/lib/zindle/<version>-<build>/ (bin/zindle, the web extension, the
// resources) with a `current` link beside the version folders and PREFIX/bin/zindle
// pointing through it. An update is unpacked into a new private folder there,
// checked, renamed to its version's name, and `current` is switched to it with one
// rename; `previous` names the version it replaced until the new one has started
// once. A start of the new version that never got that far falls back to the
// previous one at the next start.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace zindle {

struct InstallLayout {
  std::filesystem::path prefix;
  std::filesystem::path versions; // PREFIX/lib/zindle
  std::string running;            // the running version's folder name

  // The layout of the program at `executable` (links resolved) when it runs from one
  // whose versions folder it may write; nothing anywhere else.
  static std::optional<InstallLayout> of(const std::filesystem::path& executable);

  std::filesystem::path launcher() const { return prefix / "bin" / "zindle"; }
  // The folder name `current` points to, or nothing.
  std::optional<std::string> current() const;
};

// Limits of an archive's unpacked contents.
inline constexpr std::uint64_t kMaximumUnpackedSize = 1ull << 30;
inline constexpr std::size_t kMaximumArchiveEntries = 20000;

// Unpacks the tar.xz or zip `archive` into a new private folder in `parent` and
// returns it. Refuses (throws Failure, leaving nothing behind) an absolute path, a
// ".." component, a link whose target is absolute or climbs with "..", a hard link,
// a device, FIFO or socket, more than the limits, and an archive without an
// executable bin/zindle.
std::filesystem::path unpackArchive(const std::filesystem::path& archive,
                                    const std::filesystem::path& parent);

inline constexpr std::chrono::milliseconds kProgramVersionBound{10000};

// The first line `program --version` prints, run without a terminal in a process
// group of its own. Whatever it does with its output, the group is killed and the
// program reaped once `bound` passes or `stop` is requested, so the caller never
// waits longer. Throws Failure when it cannot run, fails, is ended or says nothing.
std::string programVersion(const std::filesystem::path& program, std::stop_token stop = {},
                           std::chrono::milliseconds bound = kProgramVersionBound);

// The line `zindle --version` prints.
std::string versionLine(const std::string& shortVersion, const std::string& build);

// The folder name of a version, or nothing when the version is not safe as a name.
std::optional<std::string> versionFolderName(const std::string& shortVersion,
                                             const std::string& build);

// Moves the checked folder `staged` (inside layout.versions) to `name`, then points
// `previous` at the running version and `current` at `name`, each link replaced
// with one rename. Throws Failure.
void installVersion(const InstallLayout& layout, const std::filesystem::path& staged,
                    const std::string& name);

// What the start of a program from a layout found. While it is kept, this version's
// start marker is locked: another start of it sees a start under way (waiting at a
// keyring prompt, say), not one that failed. The lock goes with the process.
class InstalledStart {
public:
  InstalledStart() = default;
  ~InstalledStart();
  InstalledStart(InstalledStart&& other) noexcept;
  InstalledStart& operator=(InstalledStart&& other) noexcept;

  // This version's earlier start never completed and `current` was put back to the
  // previous version, which should now be started in its place.
  bool rolledBack() const { return rolledBack_; }

private:
  friend InstalledStart beginInstalledStart(const InstallLayout& layout);

  int marker_ = -1;
  bool rolledBack_ = false;
};

// At the very start of a program from a layout, before anything that may wait.
InstalledStart beginInstalledStart(const InstallLayout& layout);
// Once this version has started: `previous` and every other version folder go.
void confirmInstalledStart(const InstallLayout& layout);

// Copies `file` into `folder` as `name`, or "stem (2).ext", "stem (3).ext", ... when
// the name is taken; never overwrites. The new file's path; throws Failure.
std::filesystem::path handOverFile(const std::filesystem::path& file,
                                   const std::filesystem::path& folder, const std::string& name);

} // namespace zindle
