// Processes a desktop test started, directly or further down: finding them by their
// program, and waiting for one to end without turning any loop.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/types.h>

namespace zindle::test {

// The processes below `ancestor` whose program file is named `program`.
std::set<pid_t> descendantsRunning(pid_t ancestor, const std::string& program);

// Waits up to `limit` for the child `pid` to end and reaps it: its wait status, or
// nothing when it is still running.
std::optional<int> waitForChild(pid_t pid, std::chrono::milliseconds limit);

} // namespace zindle::test
