// The export of 100 MB through the secure writer against a bare write, fsync and
// rename of the same bytes: what the checks, the private folder and the ACL calls
// cost on top of the disk.
#include "files/secure_export.h"

#include "base/uuid.h"
#include "ratio_reporter.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace zindle {
namespace {

// Times the secure writer and a plain write, fsync and rename on the same 104,857,600 bytes (100
// times 2 to the 20th). Each benchmark works in a new folder of its own, replaces one target file
// on every iteration and removes the folder at the end. The reporter then prints how many times
// longer the secure path takes.
constexpr std::size_t kExportSize = 100u << 20;

// ZINDLE_TEST_TMP decides which file system is measured; the uuid keeps the two benchmarks and
// parallel runs apart.
std::filesystem::path exportFolder() {
  const char* base = std::getenv("ZINDLE_TEST_TMP");
  auto dir = std::filesystem::path(base ? base : "/tmp") / ("zindle-bench-" + makeUuid());
  std::filesystem::create_directories(dir);
  return dir;
}

const std::vector<std::uint8_t>& payload() {
  static const std::vector<std::uint8_t> bytes(kExportSize, 0x5a);
  return bytes;
}

void SecureExport100MB(benchmark::State& state) {
  const auto dir = exportFolder();
  for (auto _ : state)
    SecureExport::write(payload(), dir / "export.bin");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kExportSize));
  std::filesystem::remove_all(dir);
}

void BareWrite100MB(benchmark::State& state) {
  const auto dir = exportFolder();
  const auto target = dir / "export.bin";
  // Beside the target, because rename cannot cross file systems.
  const auto temp = dir / ".tmp";
  for (auto _ : state) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::size_t done = 0;
    // A write may accept fewer bytes than asked: after 60 MB of the 100, the next call starts at
    // that offset with the remaining 40.
    while (done < kExportSize) {
      const ssize_t n = ::write(fd, payload().data() + done, kExportSize - done);
      if (n <= 0) {
        state.SkipWithError("write");
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), target.c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kExportSize));
  std::filesystem::remove_all(dir);
}

// Real time is used because waiting for the disk hardly shows in CPU time.
BENCHMARK(SecureExport100MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareWrite100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace zindle

int main(int argc, char** argv) {
  zindle::bench::RatioReporter reporter;
  // UseRealTime appends "/real_time" to the reported names, and a pair whose names do not match
  // prints no ratio.
  reporter.compare("SecureExport100MB/real_time", "BareWrite100MB/real_time");
  return zindle::bench::runWithRatios(argc, argv, reporter);
}
