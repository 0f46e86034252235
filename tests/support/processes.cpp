#include "support/processes.h"

#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zindle::test {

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
    parents[pid] = parent;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
    if (!error && exe.filename() == program && state != 'Z')
      named.insert(pid);
  }
  std::set<pid_t> below;
  for (pid_t pid : named) {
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
    if (ready <= 0)
      return std::nullopt;
  }
  int status = 0;
  if (::waitpid(pid, &status, fd >= 0 ? 0 : WNOHANG) != pid)
    return std::nullopt;
  return status;
}

} // namespace zindle::test
