// What a launch does with the cards before the panel's page can load: open and parse
// `state.vault`, build the card store over the document, and write the page's
// bootstrap script from the store's sanitized text.
#include "bench_documents.h"

#include "bridge/page_scripts.h"
#include "storage/card_store.h"
#include "storage/vault.h"

#include <filesystem>

namespace zindle {
namespace {

using bench::benchFolder;
using bench::documentOf;

struct SavedStore {
  std::filesystem::path dir = benchFolder();
  Vault vault;
  explicit SavedStore(int cards) : vault(dir, randomKey()) { vault.saveState(documentOf(cards)); }
  ~SavedStore() { std::filesystem::remove_all(dir); }
};

void LoadState(benchmark::State& state) {
  SavedStore saved(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(saved.vault.loadState());
}

void BuildCardStore(benchmark::State& state) {
  SavedStore saved(static_cast<int>(state.range(0)));
  const Json document = saved.vault.loadState();
  for (auto _ : state) {
    state.PauseTiming();
    Json copy = document;
    state.ResumeTiming();
    CardStore store(saved.vault, std::move(copy));
    benchmark::DoNotOptimize(store.sanitizedStateText());
  }
}

void WriteBootstrap(benchmark::State& state) {
  SavedStore saved(static_cast<int>(state.range(0)));
  CardStore store(saved.vault, saved.vault.loadState());
  const std::string& text = store.sanitizedStateText()->text;
  for (auto _ : state)
    benchmark::DoNotOptimize(bootstrapScriptFromText(text, "epoch"));
}

BENCHMARK(LoadState)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildCardStore)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteBootstrap)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zindle

BENCHMARK_MAIN();
