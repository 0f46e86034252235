// saveState against the bare seal, write, fsync and rename of the same bytes.
#include "ratio_reporter.h"

#include "base/uuid.h"
#include "storage/vault.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace zindle {
namespace {

std::filesystem::path benchFolder() {
  const char* base = std::getenv("ZINDLE_TEST_TMP");
  auto dir = std::filesystem::path(base ? base : "/tmp") / ("zindle-bench-" + makeUuid());
  return dir;
}

Json documentOf(int cards) {
  Json doc = Vault::defaultState();
  Json& items = doc["privateContent"]["items"];
  for (int i = 0; i < cards; ++i)
    items.push_back({{"id", makeUuid()},
                     {"type", "text"},
                     {"title", "카드 " + std::to_string(i)},
                     {"value", std::string(600, 'a' + i % 26)},
                     {"pinned", false},
                     {"protected", false}});
  return doc;
}

void SaveState(benchmark::State& state) {
  const auto dir = benchFolder();
  Vault vault(dir, randomKey());
  const Json doc = documentOf(static_cast<int>(state.range(0)));
  for (auto _ : state)
    vault.saveState(doc);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(toJsonText(doc).size()));
  std::filesystem::remove_all(dir);
}

void BareSealedWrite(benchmark::State& state) {
  const auto dir = benchFolder();
  std::filesystem::create_directories(dir);
  SecretBytes key = randomKey();
  const std::string text = toJsonText(documentOf(static_cast<int>(state.range(0))));
  const auto target = dir / "state.vault";
  for (auto _ : state) {
    Bytes box = sealCombined(key, asBytes(text));
    const auto temp = dir / ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::write(fd, box.data(), box.size()) != static_cast<ssize_t>(box.size()))
      state.SkipWithError("write");
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), target.c_str());
  }
  std::filesystem::remove_all(dir);
}

BENCHMARK(SaveState)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BareSealedWrite)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zindle

int main(int argc, char** argv) {
  zindle::bench::RatioReporter reporter;
  for (const char* n : {"100", "1000", "10000"})
    reporter.compare(std::string("SaveState/") + n, std::string("BareSealedWrite/") + n);
  return zindle::bench::runWithRatios(argc, argv, reporter);
}
