// From process start to the first message of the panel's page: the real program,
// started on the current display with a fresh data folder each run, announces that
// message on standard error when ZINDLE_REPORT_FIRST_MESSAGE is set. It starts over
// an empty store and over one of 10,000 cards, each beside a bare WebKitGTK window
// loading a local page that posts one message (bare_webkit_window); that window is
// also timed with the program's bootstrap for the 10,000 cards installed, which
// tells what WebKit itself takes to hand such a state to the page. It needs a
// display and a session bus with an unlocked keyring (scripts/run-bench gives it
// one); without them it reports why and measures nothing.
#include "app/app_delegate.h"
#include "base/uuid.h"
#include "bench_documents.h"
#include "bridge/page_scripts.h"
#include "platform/linux/secret_keychain.h"
#include "storage/card_store.h"
#include "storage/vault.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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

// The text of the store the program finds at its start, sealed with the storage key
// its first start put in the keyring; empty for an empty store.
struct Store {
  std::optional<SecretBytes> key;
  std::string text;
};

// Starts the real program once when `store` is given, else the bare window (with
// `bareScript` installed when it is not empty); times it to the first page message
// and stops it.
Start startOnce(const Store* store, const std::string& bareScript = {}) {
  const std::filesystem::path home = scratchFolder();
  std::filesystem::create_directories(home);
  if (store && !store->text.empty()) {
    Vault vault(home / "data" / kStorageFolderName, store->key->clone());
    vault.saveStateText(store->text);
  }
  const std::filesystem::path script = home / "bootstrap.js";
  if (!bareScript.empty())
    std::ofstream(script, std::ios::binary) << bareScript;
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
    if (store)
      ::execl(ZINDLE_APP, ZINDLE_APP, static_cast<char*>(nullptr));
    else if (bareScript.empty())
      ::execl(ZINDLE_BARE_WINDOW, ZINDLE_BARE_WINDOW, home.c_str(), static_cast<char*>(nullptr));
    else
      ::execl(ZINDLE_BARE_WINDOW, ZINDLE_BARE_WINDOW, home.c_str(), script.c_str(),
              static_cast<char*>(nullptr));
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
  // The program's web processes may still be writing their caches a moment after it
  // ended: a folder left behind then goes with the session's.
  std::error_code ignored;
  for (int attempt = 0; attempt < 5 && std::filesystem::exists(home, ignored); ++attempt)
    std::filesystem::remove_all(home, ignored);
  return start;
}

const char* missingSession() {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    return "needs a display (DISPLAY or WAYLAND_DISPLAY)";
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
    return "needs a session bus with an unlocked keyring";
  return nullptr;
}

void timeStarts(benchmark::State& state, const Store* store, const std::string& bareScript = {}) {
  for (auto _ : state) {
    const Start start = startOnce(store, bareScript);
    if (!start.reached)
      return state.SkipWithError("the start never heard from its page");
    state.SetIterationTime(start.seconds);
  }
}

// Each repetition calls the benchmark again, but only the first start of a session
// (of the program or of the bare window) is left out: it fills the caches, and the
// program's makes the storage key.
bool warmedUp(bool program) {
  static bool warm[2] = {false, false};
  if (warm[program])
    return true;
  Store empty;
  warm[program] = startOnce(program ? &empty : nullptr).reached;
  return warm[program];
}

void BareWebKitWindow(benchmark::State& state) {
  if (const char* missing = missingSession())
    return state.SkipWithError(missing);
  if (!warmedUp(false))
    return state.SkipWithError("the bare window never heard from its page");
  timeStarts(state, nullptr);
}

// The bootstrap the program installs for documentOf(cards).
std::string bootstrapOf(int cards) {
  Vault unsaved(scratchFolder(), randomKey());
  const CardStore store(unsaved, bench::documentOf(cards));
  const CardStore::SanitizedText* state = store.sanitizedStateText();
  return bootstrapScriptFromText(state ? std::string_view(state->text) : "{}", makeUuid());
}

// range(0) cards handed to the bare window's page as the program hands them.
void BareWebKitWindowWithBootstrap(benchmark::State& state) {
  if (const char* missing = missingSession())
    return state.SkipWithError(missing);
  if (!warmedUp(false))
    return state.SkipWithError("the bare window never heard from its page");
  timeStarts(state, nullptr, bootstrapOf(static_cast<int>(state.range(0))));
}

// The text of documentOf(cards), with the key to seal it under.
std::optional<Store> storeOf(int cards) {
  Store store;
  if (cards == 0)
    return store;
  SecretKeychain keychain;
  KeychainRead read = keychain.copyItem(vaultKeyService(ZINDLE_BUNDLE_ID), kVaultKeyAccount);
  if (read.status != keychain_status::success || !read.data)
    return std::nullopt;
  store.key = std::move(read.data);
  store.text = toJsonText(bench::documentOf(cards));
  return store;
}

// range(0) cards in the store.
void StartToFirstPageMessage(benchmark::State& state) {
  if (const char* missing = missingSession())
    return state.SkipWithError(missing);
  if (!warmedUp(true))
    return state.SkipWithError("the program never heard from its page");
  const std::optional<Store> store = storeOf(static_cast<int>(state.range(0)));
  if (!store)
    return state.SkipWithError("the first start left no storage key in the keyring");
  timeStarts(state, &*store);
}

void startRuns(benchmark::internal::Benchmark* family) {
  family->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(7)
      ->ReportAggregatesOnly(true);
}

BENCHMARK(BareWebKitWindow)->Apply(startRuns);
BENCHMARK(BareWebKitWindowWithBootstrap)->Arg(10000)->Apply(startRuns);
BENCHMARK(StartToFirstPageMessage)->Arg(0)->Arg(10000)->Apply(startRuns);

} // namespace
} // namespace zindle

int main(int argc, char** argv) {
  // The names Google Benchmark gives runs with these settings.
  const std::string runs = "/iterations:1/repeats:7/manual_time";
  zindle::bench::RatioReporter reporter;
  for (const char* cards : {"0", "10000"})
    reporter.compare(std::string("StartToFirstPageMessage/") + cards + runs,
                     "BareWebKitWindow" + runs);
  // What the program adds to what WebKit takes for the same bootstrap, and that.
  reporter.compare("StartToFirstPageMessage/10000" + runs,
                   "BareWebKitWindowWithBootstrap/10000" + runs);
  reporter.compare("BareWebKitWindowWithBootstrap/10000" + runs, "BareWebKitWindow" + runs);
  return zindle::bench::runWithRatios(argc, argv, reporter);
}
