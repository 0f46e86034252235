// From process start to the first message of the panel's page: the real program,
// started on the current display with a fresh data folder each run, announces that
// message on standard error when ZINDLE_REPORT_FIRST_MESSAGE is set. It needs a
// display and a session bus with an unlocked keyring (scripts/run-bench gives it
// one); without them it reports why and measures nothing.
#include "base/uuid.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace zindle {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kFirstMessage = "zindle: first page message";
constexpr auto kPatience = std::chrono::seconds(60);

struct Start {
  bool reached = false;
  double seconds = 0;
};

std::filesystem::path scratchFolder() {
  const char* base = std::getenv("ZINDLE_TEST_TMP");
  return std::filesystem::path(base ? base : "/tmp") / ("zindle-start-" + makeUuid());
}

// Waits for `pid` to end, killing it when it does not end on its own in time.
void reap(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid)
      return;
    ::usleep(50'000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Starts the program once, times it to the first page message and stops it.
Start startOnce() {
  const std::filesystem::path home = scratchFolder();
  std::filesystem::create_directories(home);
  int out[2];
  if (::pipe(out) != 0)
    return {};
  const Clock::time_point begin = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDERR_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("ZINDLE_REPORT_FIRST_MESSAGE", "1", 1);
    ::execl(ZINDLE_APP, ZINDLE_APP, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  Start start;
  std::string seen;
  while (pid > 0 && !start.reached && Clock::now() - begin < kPatience) {
    pollfd ready = {out[0], POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0)
      continue;
    char chunk[4096];
    const ssize_t got = ::read(out[0], chunk, sizeof chunk);
    if (got <= 0)
      break;
    seen.append(chunk, static_cast<std::size_t>(got));
    if (seen.find(kFirstMessage) != std::string::npos) {
      start.reached = true;
      start.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    }
  }
  ::close(out[0]);
  if (pid > 0)
    reap(pid);
  std::filesystem::remove_all(home);
  return start;
}

void StartToFirstPageMessage(benchmark::State& state) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    return state.SkipWithError("needs a display (DISPLAY or WAYLAND_DISPLAY)");
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
    return state.SkipWithError("needs a session bus with an unlocked keyring");
  // The first start of a session makes the storage key; it is not what is measured.
  if (!startOnce().reached)
    return state.SkipWithError("the program never heard from its page");
  for (auto _ : state) {
    const Start start = startOnce();
    if (!start.reached)
      return state.SkipWithError("the program never heard from its page");
    state.SetIterationTime(start.seconds);
  }
}
BENCHMARK(StartToFirstPageMessage)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace
} // namespace zindle

BENCHMARK_MAIN();
