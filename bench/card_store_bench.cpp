// upsertUnprotected against the bare seal, write, fsync and rename of the same
// document: what the store adds to a save (copying, validation, lookup, JSON text).
#include "ratio_reporter.h"

#include "base/uuid.h"
#include "storage/card_store.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace zindle {
namespace {

std::filesystem::path benchFolder() {
  const char* base = std::getenv("ZINDLE_TEST_TMP");
  return std::filesystem::path(base ? base : "/tmp") / ("zindle-bench-" + makeUuid());
}

Json cardAt(int i, char fill) {
  return {{"id", "card-" + std::to_string(i)},
          {"type", "text"},
          {"title", "카드 " + std::to_string(i)},
          {"value", std::string(600, fill)},
          {"pinned", false},
          {"protected", false}};
}

Json documentOf(int cards) {
  Json doc = Vault::defaultState();
  Json& items = doc["privateContent"]["items"];
  for (int i = 0; i < cards; ++i)
    items.push_back(cardAt(i, static_cast<char>('a' + i % 26)));
  return doc;
}

void UpsertUnprotected(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  const auto dir = benchFolder();
  Vault vault(dir, randomKey());
  CardStore store(vault, documentOf(cards));
  // The card in the middle changes back and forth, so the document keeps its size.
  const Json edits[] = {cardAt(cards / 2, 'x'), cardAt(cards / 2, 'y')};
  std::size_t n = 0;
  for (auto _ : state)
    store.upsertUnprotected(edits[n++ % 2]);
  std::filesystem::remove_all(dir);
}

void BareSealedWrite(benchmark::State& state) {
  const auto dir = benchFolder();
  std::filesystem::create_directories(dir);
  SecretBytes key = randomKey();
  const std::string text = toJsonText(documentOf(static_cast<int>(state.range(0))));
  const auto target = dir / "state.vault";
  const auto temp = dir / ".tmp";
  for (auto _ : state) {
    Bytes box = sealCombined(key, asBytes(text));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::write(fd, box.data(), box.size()) != static_cast<ssize_t>(box.size()))
      state.SkipWithError("write");
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), target.c_str());
  }
  std::filesystem::remove_all(dir);
}

BENCHMARK(UpsertUnprotected)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BareSealedWrite)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zindle

int main(int argc, char** argv) {
  zindle::bench::RatioReporter reporter;
  for (const char* n : {"100", "1000", "10000"})
    reporter.compare(std::string("UpsertUnprotected/") + n, std::string("BareSealedWrite/") + n);
  return zindle::bench::runWithRatios(argc, argv, reporter);
}
