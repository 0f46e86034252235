/*
 * Starts child processes, finds running ones through /proc and waits for one to end. Everything
 * works on plain process ids and blocks at most in a poll, without an event loop. A child that
 * could not be set up or started shows only in its wait status, as exit code 126 or 127.
 */
#include "support/processes.h"

#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zindle::test {

pid_t spawn(const std::vector<std::string>& argv, const EnvironmentChanges& changes,
            const std::optional<std::filesystem::path>& out,
            const std::optional<std::filesystem::path>& err) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    // Changed names are left out here and added below only with a value, so a name is not set
    // twice and a removed one is simply missing.
    if (!changes.count(text.substr(0, text.find('='))))
      entries.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (value)
      entries.push_back(name + "=" + *value);
  }
  std::vector<char*> args, env;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  for (std::string& entry : entries)
    env.push_back(entry.data());
  env.push_back(nullptr);
  // From here to execve the child makes system calls only: if another thread held the allocator's
  // lock at the fork, allocating could hang.
  const pid_t pid = fork();
  if (pid == 0) {
    const auto redirect = [](const std::optional<std::filesystem::path>& path, int fd) {
      if (!path)
        return true;
      const int opened = open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      return opened >= 0 && dup2(opened, fd) >= 0;
    };
    if (!redirect(out, STDOUT_FILENO) || !redirect(err, STDERR_FILENO))
      _exit(126);
    // execve does not search PATH, so the first argument has to be a path to the program.
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  return pid;
}

std::set<pid_t> descendantsRunning(pid_t ancestor, const std::string& program) {
  std::map<pid_t, pid_t> parents;
  std::set<pid_t> named;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
      continue;
    // "pid (comm) state ppid ...": the name may hold anything, so read after its end.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    const pid_t pid = std::stoi(name);
    // Parents are recorded for programs of other names too, because the way up to the ancestor may
    // lead through them.
    parents[pid] = parent;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
    if (!error && exe.filename() == program && state != 'Z')
      named.insert(pid);
  }
  std::set<pid_t> below;
  for (pid_t pid : named) {
    // The walk starts at the parent, so the ancestor itself is not a result. An unknown parent
    // reads as 0 and ends it.
    for (pid_t up = parents[pid]; up > 1; up = parents[up]) {
      if (up == ancestor) {
        below.insert(pid);
        break;
      }
    }
  }
  return below;
}

std::optional<int> waitForChild(pid_t pid, std::chrono::milliseconds limit) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd ended = {fd, POLLIN, 0};
    const int ready = ::poll(&ended, 1, static_cast<int>(limit.count()));
    ::close(fd);
    // On a timeout the child is not reaped, so it can be waited for again.
    if (ready <= 0)
      return std::nullopt;
  }
  int status = 0;
  if (::waitpid(pid, &status, fd >= 0 ? 0 : WNOHANG) != pid)
    return std::nullopt;
  // This is the raw status: exit code 3 reads as 768, so take it apart with WIFEXITED and
  // WEXITSTATUS.
  return status;
}

} // namespace zindle::test
