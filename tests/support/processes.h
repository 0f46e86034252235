// Processes a desktop test starts, directly or further down: starting one with a
// changed environment, finding them by their program, and waiting for one to end
// without turning any loop.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zindle::test {

// Names to set (a value) or remove (none) in a child's environment.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Starts `argv` with this process's environment changed by `changes`, its standard
// output and error going to `out` and `err` when given (else this process's own).
// Everything the child needs is made before the fork.
pid_t spawn(const std::vector<std::string>& argv, const EnvironmentChanges& changes,
            const std::optional<std::filesystem::path>& out = std::nullopt,
            const std::optional<std::filesystem::path>& err = std::nullopt);

// The processes below `ancestor` whose program file is named `program`.
std::set<pid_t> descendantsRunning(pid_t ancestor, const std::string& program);

// Waits up to `limit` for the child `pid` to end and reaps it: its wait status, or
// nothing when it is still running.
std::optional<int> waitForChild(pid_t pid, std::chrono::milliseconds limit);

} // namespace zindle::test
