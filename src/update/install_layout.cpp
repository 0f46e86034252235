/*
 * Keeps versions of the program side by side in one folder and switches between them by renaming
 * symbolic links. unpackArchive fills a staging folder, programVersion asks a program for its
 * version line, and installVersion moves a staged folder into place, aiming `previous` at the
 * running version and `current` at the new one. beginInstalledStart then leaves a locked marker,
 * and confirmInstalledStart removes it together with `previous` and the other version folders. A
 * marker found written but unlocked means an earlier start was never confirmed, so `current` goes
 * back to `previous`. These steps share their state through the file system.
 */
#include "update/install_layout.h"

#include "base/failure.h"
#include "base/uuid.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace zindle {
namespace {

constexpr const char* kUpdateDomain = "cloud.vormex.zindle.update";
constexpr const char* kArchiveRefusedText = "업데이트 파일의 내용이 올바르지 않아요.";

// Rejections carry code 5 in the update domain, which sets them apart from the failures that
// posixFailure makes from an errno.
Failure refused(const std::string& detail = kArchiveRefusedText) {
  return Failure(kUpdateDomain, 5, detail);
}

// lstat looks at the link itself, so a link whose target is gone still counts; a missing path
// gives false.
bool isLink(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Gives the target as stored, without resolving it: a `current` that points at "1.4-20" yields
// "1.4-20", ready to compare with a folder name.
std::optional<std::string> linkTarget(const std::filesystem::path& link) {
  std::error_code error;
  const auto target = std::filesystem::read_symlink(link, error);
  if (error)
    return std::nullopt;
  return target.string();
}

// Points the link `link` at `target` with one rename over it.
void replaceLink(const std::filesystem::path& link, const std::string& target) {
  // symlink cannot replace an existing name, so the link is made under a fresh one and renamed.
  // Both names lie in the same folder, which makes the rename atomic: a reader finds the old
  // target or the new one, never a missing link.
  const std::filesystem::path temporary = link.parent_path() / (".link-" + makeUuid());
  if (::symlink(target.c_str(), temporary.c_str()) != 0)
    throw posixFailure(errno);
  if (::rename(temporary.c_str(), link.c_str()) != 0) {
    // Saved first because unlink may overwrite errno.
    const int error = errno;
    ::unlink(temporary.c_str());
    throw posixFailure(error);
  }
}

// Makes renamed and removed names in the folder durable where possible. Errors are not reported,
// since the change itself has already taken place.
void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  ::fsync(fd);
  ::close(fd);
}

// One marker per version. The leading dot keeps it apart from version folders, whose names may not
// begin with one.
std::filesystem::path startMarker(const InstallLayout& layout) {
  return layout.versions / (".starting-" + layout.running);
}

// The components of an entry's path without "." parts; nothing when it is empty,
// absolute or climbs.
std::optional<std::vector<std::string>> entryComponents(const char* name) {
  if (!name || !*name || name[0] == '/')
    return std::nullopt;
  // "./bin//zindle" becomes {"bin", "zindle"}, while "bin/../x" is refused at its second part. A
  // bare "./" leaves no component and is refused like an empty name.
  std::vector<std::string> components;
  std::string_view rest(name);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".")
      continue;
    if (part == "..")
      return std::nullopt;
    components.emplace_back(part);
  }
  if (components.empty())
    return std::nullopt;
  return components;
}

// A link may only point down from where it lies: relative, no "..".
bool linkTargetAllowed(const char* target) {
  if (!target || !*target || target[0] == '/')
    return false;
  // The check is on the text alone: "lib/x.so" passes, but "a/../b" is refused even though it
  // would stay inside.
  std::string_view rest(target);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    if (rest.substr(0, slash) == "..")
      return false;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return true;
}

// Sole owner of a descriptor, with -1 for none. Move assignment swaps, so the descriptor held
// before is closed when the moved-from object dies; with a temporary, that is at the end of the
// statement.
class Fd {
public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

private:
  int fd_;
};

// Opens the folder of an entry below `root`, making missing folders; never follows
// a link on the way.
Fd openParent(int root, const std::vector<std::string>& components) {
  // The walk closes each folder as it moves on, so it starts from a duplicate and the caller's
  // `root` stays open.
  Fd current(::dup(root));
  // Stops before the last component, which is the entry itself: "bin/zindle" opens `bin`, and a
  // single name returns the duplicate of `root`.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const char* name = components[i].c_str();
    // An existing name is normal, as earlier entries may have made the folder. If it is a file or
    // a link instead, the open below refuses it.
    if (::mkdirat(current.get(), name, 0755) != 0 && errno != EEXIST)
      throw posixFailure(errno);
    Fd next(::openat(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0)
      throw refused();
    current = std::move(next);
  }
  return current;
}

struct ArchiveReader {
  archive* a = archive_read_new();
  ~ArchiveReader() { archive_read_free(a); }
};

void unpackInto(const std::filesystem::path& archivePath, const std::filesystem::path& folder) {
  ArchiveReader reader;
  // Only these formats and this filter are enabled; an archive of another kind is refused at the
  // open or at its first header.
  archive_read_support_filter_xz(reader.a);
  archive_read_support_format_tar(reader.a);
  archive_read_support_format_zip(reader.a);
  if (archive_read_open_filename(reader.a, archivePath.c_str(), 1 << 16) != ARCHIVE_OK)
    throw refused();
  Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.get() < 0)
    throw posixFailure(errno);

  // Both limits cover the whole archive, and `total` counts the bytes actually unpacked rather
  // than the sizes the headers declare.
  std::uint64_t total = 0;
  std::size_t entries = 0;
  std::vector<char> buffer(1 << 16);
  archive_entry* entry = nullptr;
  while (true) {
    const int status = archive_read_next_header(reader.a, &entry);
    if (status == ARCHIVE_EOF)
      break;
    // Warnings from the library are refused too, not only errors.
    if (status != ARCHIVE_OK || ++entries > kMaximumArchiveEntries)
      throw refused();
    const auto components = entryComponents(archive_entry_pathname(entry));
    // A hard link names a second path, which the component check has not covered.
    if (!components || archive_entry_hardlink(entry))
      throw refused();
    const mode_t type = archive_entry_filetype(entry);
    Fd parent = openParent(root.get(), *components);
    const char* name = components->back().c_str();
    if (type == AE_IFDIR) {
      if (::mkdirat(parent.get(), name, 0755) != 0 && errno != EEXIST)
        throw posixFailure(errno);
      // mkdirat also reports an existing name for a file or a link; opening it this way accepts
      // nothing but a real folder.
      Fd made(::openat(parent.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (made.get() < 0)
        throw refused();
      continue;
    }
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!linkTargetAllowed(target))
        throw refused();
      if (::symlinkat(target, parent.get(), name) != 0)
        throw refused();
      continue;
    }
    if (type != AE_IFREG)
      throw refused();
    // Of the archived permissions only the question whether anyone may execute survives: 0700
    // becomes 0755, 0640 becomes 0644, and set-user-ID bits are dropped.
    const mode_t mode = (archive_entry_perm(entry) & 0111) ? 0755 : 0644;
    // O_EXCL refuses a second entry of the same name and keeps a link made by an earlier entry
    // from being written through.
    Fd file(
        ::openat(parent.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.get() < 0)
      throw refused();
    while (true) {
      const la_ssize_t n = archive_read_data(reader.a, buffer.data(), buffer.size());
      if (n < 0)
        throw refused();
      if (n == 0)
        break;
      // Counted before the write, so the files never receive more than the limit.
      total += static_cast<std::uint64_t>(n);
      if (total > kMaximumUnpackedSize)
        throw refused();
      std::size_t written = 0;
      while (written < static_cast<std::size_t>(n)) {
        const ssize_t w =
            ::write(file.get(), buffer.data() + written, static_cast<std::size_t>(n) - written);
        if (w < 0 && errno == EINTR)
          continue;
        if (w <= 0)
          throw posixFailure(errno ? errno : EIO);
        written += static_cast<std::size_t>(w);
      }
    }
    // The mode given at creation is cut by the umask, where 077 would turn 0755 into 0700; this
    // sets it in full.
    if (::fchmod(file.get(), mode) != 0)
      throw posixFailure(errno);
  }
  // Without an executable program here, `current` would end up pointing at a version that cannot
  // start.
  struct stat program {};
  if (::fstatat(root.get(), "bin/zindle", &program, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(program.st_mode) || !(program.st_mode & S_IXUSR))
    throw refused();
}

} // namespace

// "/opt/x/lib/zindle/1.4-20/bin/zindle" gives the prefix "/opt/x", the versions folder
// "/opt/x/lib/zindle" and the running version "1.4-20". The path must already be resolved: reached
// through the link, the running version would read "current".
std::optional<InstallLayout> InstallLayout::of(const std::filesystem::path& executable) {
  if (executable.empty() || !executable.is_absolute() || executable.filename() != "zindle")
    return std::nullopt;
  const auto bin = executable.parent_path();
  const auto version = bin.parent_path();
  const auto versions = version.parent_path();
  if (bin.filename() != "bin" || versions.filename() != "zindle" ||
      versions.parent_path().filename() != "lib")
    return std::nullopt;
  InstallLayout layout;
  layout.prefix = versions.parent_path().parent_path();
  layout.versions = versions;
  layout.running = version.filename().string();
  if (layout.running.empty() || layout.running.front() == '.')
    return std::nullopt;
  // Switching versions means renaming inside this folder, so it must be writable and already use
  // the `current` link.
  if (!isLink(versions / "current") || ::access(versions.c_str(), W_OK) != 0)
    return std::nullopt;
  return layout;
}

std::optional<std::string> InstallLayout::current() const {
  return linkTarget(versions / "current");
}

std::filesystem::path unpackArchive(const std::filesystem::path& archive,
                                    const std::filesystem::path& parent) {
  // installVersion moves a staged folder by rename, so one meant for it needs a `parent` on the
  // file system of the versions folder. confirmInstalledStart knows leftovers by the `.staging-`
  // prefix.
  std::string pattern = (parent / ".staging-XXXXXX").string();
  if (!::mkdtemp(pattern.data()))
    throw posixFailure(errno);
  const std::filesystem::path folder = pattern;
  try {
    unpackInto(archive, folder);
  } catch (...) {
    // A failed removal is ignored so that the caller gets the error that stopped the unpacking.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    throw;
  }
  return folder;
}

namespace {

// The most of a program's output kept; the rest is read and dropped so that the
// program never blocks on a full pipe.
constexpr std::size_t kVersionOutputKept = 4096;

// Reads what `fd` (non-blocking) has now into `text`, up to the kept length.
// False once the writers closed it.
bool readAvailable(int fd, std::string& text) {
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    // EAGAIN means the pipe is empty but still open; other errors count as closed.
    if (n < 0)
      return errno == EAGAIN;
    if (n == 0)
      return false;
    // With 4000 bytes kept and 200 read, 96 are added; at 4096 nothing more is, but reading goes
    // on.
    const std::size_t keep =
        std::min(static_cast<std::size_t>(n),
                 kVersionOutputKept - std::min(kVersionOutputKept, text.size()));
    text.append(buffer, keep);
  }
}

// Whether `child` has ended, without reaping it: its process group stays reserved
// until it is reaped.
bool childEnded(pid_t child) {
  // With WNOHANG, waitid succeeds for a child still running and leaves si_pid 0. An error other
  // than EINTR counts as ended, so the caller's loop cannot wait for a child that is not there.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR)
      return true;
  }
  return info.si_pid != 0;
}

struct SpawnSettings {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSettings() {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
};

} // namespace

// Runs the program with `--version` and returns the first line of its output. It must end by
// itself with status 0 within `bound`; a timeout, a stop request or an empty line is refused. The
// whole process group is killed and the child reaped on each path after a successful spawn.
std::string programVersion(const std::filesystem::path& program, std::stop_token stop,
                           std::chrono::milliseconds bound) {
  if (stop.stop_requested())
    throw refused();
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    throw posixFailure(errno);
  Fd output(ends[0]);
  Fd input(ends[1]);
  // Only the read end becomes non-blocking; the program's own output still blocks as usual.
  if (::fcntl(output.get(), F_SETFL, O_NONBLOCK) != 0)
    throw posixFailure(errno);
  // Wakes the wait below when the owner gives up on the check.
  Fd stopped(stop.stop_possible() ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1);
  if (stop.stop_possible() && stopped.get() < 0)
    throw posixFailure(errno);
  // Declared after `stopped`, so it is destroyed first: its destructor waits for a callback
  // running on another thread, which therefore never writes to a closed descriptor.
  const std::stop_callback wake(stop, [fd = stopped.get()] {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &one, sizeof one);
  });

  SpawnSettings settings;
  posix_spawn_file_actions_addopen(&settings.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&settings.actions, input.get(), 1);
  posix_spawn_file_actions_addopen(&settings.actions, 2, "/dev/null", O_WRONLY, 0);
  // A group of its own, so that what it starts is ended with it; the signal state
  // of whichever thread runs the check is not the program's business.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  // An ignored signal stays ignored across exec, so SIGPIPE needs an explicit return to its
  // default.
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setflags(&settings.attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Zero makes the child's own number the group's number, which the kill of `-child` below relies
  // on.
  posix_spawnattr_setpgroup(&settings.attributes, 0);
  posix_spawnattr_setsigmask(&settings.attributes, &none);
  posix_spawnattr_setsigdefault(&settings.attributes, &defaults);
  const std::string path = program.string();
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("--version"), nullptr};
  pid_t child = 0;
  if (::posix_spawn(&child, path.c_str(), &settings.actions, &settings.attributes, argv, environ) !=
      0)
    throw refused();
  // While this process held a write end, the pipe would never report its end.
  input = Fd();
  // Readable once the child ends; without it (kernels before 5.3) the wait ticks.
  const Fd ended(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));

  std::string text;
  bool outputOpen = true;
  bool finished = false;
  while (!stop.stop_requested()) {
    // Checked before the deadline, so a child that ended just in time still counts as finished.
    if (childEnded(child)) {
      // What it wrote before it ended is in the pipe; anything it left running
      // may keep the pipe open, so only what is there now counts.
      if (outputOpen)
        readAvailable(output.get(), text);
      finished = true;
      break;
    }
    // Rounded up: with 0.4 ms left the wait is 1 ms, where cutting to 0 would give up early.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      break;
    pollfd waits[3];
    nfds_t count = 0;
    if (outputOpen)
      waits[count++] = {output.get(), POLLIN, 0};
    if (ended.get() >= 0)
      waits[count++] = {ended.get(), POLLIN, 0};
    if (stopped.get() >= 0)
      waits[count++] = {stopped.get(), POLLIN, 0};
    const auto timeout = ended.get() >= 0 ? left : std::min(left, std::chrono::milliseconds(20));
    if (::poll(waits, count, static_cast<int>(timeout.count())) < 0 && errno != EINTR)
      break;
    // Safe to call whichever descriptor woke the wait, as the read does not block. Once closed,
    // the pipe leaves the wait list; otherwise poll would return at once each time and the loop
    // would spin.
    if (outputOpen)
      outputOpen = readAvailable(output.get(), text);
  }
  // The group first, while the unreaped child still holds its number.
  ::kill(-child, SIGKILL);
  // The kill does not change the status of a child that had already ended, so a clean exit still
  // reads as 0.
  int status = 0;
  pid_t reaped = 0;
  while ((reaped = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  if (!finished || reaped != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw refused();
  // A full buffer without a newline means the line may have been cut. Shorter output without one
  // is taken whole.
  const std::size_t newline = text.find('\n');
  if (newline == std::string::npos && text.size() >= kVersionOutputKept)
    throw refused();
  const std::string line = text.substr(0, newline);
  if (line.empty())
    throw refused();
  return line;
}

std::string versionLine(const std::string& shortVersion, const std::string& build) {
  return "Zindle " + shortVersion + " (" + build + ")";
}

std::optional<std::string> versionFolderName(const std::string& shortVersion,
                                             const std::string& build) {
  // Neither a slash nor a leading dot passes, so the result is one visible path component. The
  // hyphen is not allowed either, which leaves the joining one as the only separator: "1.4" and
  // "20" give "1.4-20", and no other pair gives the same name.
  const auto safe = [](const std::string& text) {
    if (text.empty() || text.size() > 64 || text.front() == '.')
      return false;
    return text.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"
                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZ.+~_") == std::string::npos &&
           text.find("..") == std::string::npos;
  };
  if (!safe(shortVersion) || !safe(build))
    return std::nullopt;
  return shortVersion + "-" + build;
}

void installVersion(const InstallLayout& layout, const std::filesystem::path& staged,
                    const std::string& name) {
  // The running version's folder would be deleted below, and `current` and `previous` are the
  // links themselves.
  if (name == layout.running || name.empty() || name.front() == '.' || name == "current" ||
      name == "previous")
    throw refused();
  const std::filesystem::path target = layout.versions / name;
  std::error_code error;
  if (std::filesystem::symlink_status(target, error).type() !=
      std::filesystem::file_type::not_found) {
    // A folder of that name left by an earlier install that never started.
    std::filesystem::remove_all(target, error);
    if (error)
      throw Failure(kPosixErrorDomain, error.value(), error.message());
  }
  // rename cannot replace a folder that has content, hence the removal above. The staging folder
  // comes from mkdtemp with mode 0700 and is opened to other users afterwards.
  if (::rename(staged.c_str(), target.c_str()) != 0)
    throw posixFailure(errno);
  ::chmod(target.c_str(), 0755);
  // `previous` is set before `current`, so a stop in between still starts the running version. An
  // old marker of the new version must also go before the switch, or its first start would pass
  // for a failed one and be rolled back.
  replaceLink(layout.versions / "previous", layout.running);
  ::unlink(startMarker(InstallLayout{layout.prefix, layout.versions, name}).c_str());
  replaceLink(layout.versions / "current", name);
  syncFolder(layout.versions);
}

// Closing the descriptor releases the lock but leaves the file, so a start that ends unconfirmed
// is recognised by the next one.
InstalledStart::~InstalledStart() {
  if (marker_ >= 0)
    ::close(marker_);
}

InstalledStart::InstalledStart(InstalledStart&& other) noexcept
    : marker_(std::exchange(other.marker_, -1)), rolledBack_(other.rolledBack_) {}

InstalledStart& InstalledStart::operator=(InstalledStart&& other) noexcept {
  std::swap(marker_, other.marker_);
  std::swap(rolledBack_, other.rolledBack_);
  return *this;
}

// Has three outcomes: nothing to watch, a first start that holds the marker, or a roll back after
// a start that was never confirmed.
InstalledStart beginInstalledStart(const InstallLayout& layout) {
  InstalledStart start;
  const std::filesystem::path previousLink = layout.versions / "previous";
  // Without `previous` there is nothing to return to, and if `current` names another version, this
  // process is not the one on trial.
  if (!isLink(previousLink) || layout.current() != layout.running)
    return start;
  const std::filesystem::path marker = startMarker(layout);
  // Opened without truncation, because the size tells a new marker from a used one.
  Fd fd(::open(marker.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0)
    return start;
  // Held by a start still under way: this one goes on and meets the other at the
  // storage folder's lock.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
    return start;
  // Whoever takes the lock writes a byte: an empty marker is one just made (here or
  // by a start that lost the race to lock it), a written one that nobody holds was
  // left by a start that never got through its launch.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return start;
  if (info.st_size == 0) {
    const char written = '1';
    // Synchronized so that the byte outlasts a power failure. If the write fails, the marker stays
    // empty and the next start counts as the first.
    if (::write(fd.get(), &written, 1) == 1) {
      ::fsync(fd.get());
      syncFolder(layout.versions);
    }
    // Hands over the locked descriptor, so the lock lasts as long as the returned object; the
    // caller must keep it until the launch is through.
    start.marker_ = fd.release();
    return start;
  }
  const auto previous = linkTarget(previousLink);
  std::error_code error;
  // Only the plain name of an existing folder will do. Otherwise no way back exists, and link and
  // marker go so that later starts proceed normally.
  if (!previous || previous->find('/') != std::string::npos ||
      !std::filesystem::is_directory(layout.versions / *previous, error)) {
    ::unlink(previousLink.c_str());
    ::unlink(marker.c_str());
    return start;
  }
  try {
    // `previous` and the marker are removed only after this succeeds, so a failure leaves both for
    // the next start to try again.
    replaceLink(layout.versions / "current", *previous);
  } catch (const Failure&) {
    return start;
  }
  ::unlink(previousLink.c_str());
  ::unlink(marker.c_str());
  syncFolder(layout.versions);
  // Only the link has changed; this process is still the version being left.
  start.rolledBack_ = true;
  return start;
}

void confirmInstalledStart(const InstallLayout& layout) {
  // An update installed since the start owns `previous` now, and removing it would take away that
  // version's way back.
  if (layout.current() != layout.running)
    return;
  ::unlink(startMarker(layout).c_str());
  ::unlink((layout.versions / "previous").c_str());
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(layout.versions, error)) {
    const std::string name = entry.path().filename().string();
    // is_directory follows links, so links are ruled out first; `current` would otherwise pass for
    // a folder.
    if (name == layout.running || entry.is_symlink(error) || !entry.is_directory(error))
      continue;
    // Leftover staging folders are cleared, other hidden folders stay.
    if (name.front() == '.' && !name.starts_with(".staging-"))
      continue;
    std::filesystem::remove_all(entry.path(), error);
  }
}

// Copies the file under the first free name in `folder` and returns that path; the source stays
// where it is.
std::filesystem::path handOverFile(const std::filesystem::path& file,
                                   const std::filesystem::path& folder, const std::string& name) {
  std::error_code error;
  // An error is left to the open below, which fails if the folder is missing.
  std::filesystem::create_directories(folder, error);
  Fd source(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (source.get() < 0)
    throw posixFailure(errno);
  // Only the last extension is split off: a second "zindle.tar.xz" becomes "zindle.tar (2).xz".
  const std::filesystem::path base(name);
  const std::string stem = base.stem().string();
  const std::string extension = base.extension().string();
  for (int number = 1; number < 1000; ++number) {
    const std::filesystem::path candidate =
        folder / (number == 1 ? name : stem + " (" + std::to_string(number) + ")" + extension);
    // O_EXCL tests and claims the name in one step, so an existing file is never overwritten, even
    // if it appears at this moment.
    Fd target(
        ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (target.get() < 0) {
      if (errno == EEXIST)
        continue;
      throw posixFailure(errno);
    }
    try {
      std::vector<char> buffer(1 << 16);
      while (true) {
        const ssize_t n = ::read(source.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
          continue;
        if (n < 0)
          throw posixFailure(errno);
        if (n == 0)
          break;
        std::size_t written = 0;
        while (written < static_cast<std::size_t>(n)) {
          const ssize_t w =
              ::write(target.get(), buffer.data() + written, static_cast<std::size_t>(n) - written);
          if (w < 0 && errno == EINTR)
            continue;
          if (w <= 0)
            throw posixFailure(errno ? errno : EIO);
          written += static_cast<std::size_t>(w);
        }
      }
      // Write errors that the system delayed surface here, while the incomplete copy can still be
      // removed.
      if (::fsync(target.get()) != 0)
        throw posixFailure(errno);
    } catch (...) {
      ::unlink(candidate.c_str());
      throw;
    }
    return candidate;
  }
  // Reached when the plain name and the numbers 2 to 999 are all taken.
  throw posixFailure(EEXIST);
}

} // namespace zindle
