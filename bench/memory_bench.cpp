// The memory the controller holds for a store: what opening it and publishing adds,
// beside the size of the document's text, and what 1,000 saves through the message
// bridge add once a few saves have warmed the buffers kept across saves.
//
// Measured as the heap in use (mallinfo2: bytes in allocated chunks plus mmapped
// ones), which counts exactly what the program holds. The resident size is printed
// beside it but is coarse: freed memory stays mapped in the allocator's arenas, and
// the pages of a large buffer count only once touched.
#include "bench_documents.h"

#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "support/app_harness.h"

#include <fstream>
#include <malloc.h>

namespace zindle {
namespace {

using bench::cardAt;
using bench::documentOf;

constexpr int kSaves = 1000;
constexpr int kWarmUpSaves = 20;

double heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

double residentSize() {
  malloc_trim(0);
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:"))
      return std::stod(line.substr(6)) * 1024;
  return 0;
}

struct Footprint {
  double heap = 0;
  double resident = 0;
  static Footprint now() { return {heapInUse(), residentSize()}; }
  Footprint operator-(const Footprint& other) const {
    return {heap - other.heap, resident - other.resident};
  }
};

void StoreFootprint(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  double textBytes = 0;
  Footprint before;
  std::optional<test::AppHarness> h;
  for (auto _ : state) {
    h.emplace([&](test::FakePlatform& fakes) {
      const std::vector<std::uint8_t> key(32, 0x07);
      fakes.keychain.put(vaultKeyService(fakes.bundle.id), kVaultKeyAccount, key);
      {
        const Json document = documentOf(cards);
        textBytes = static_cast<double>(toJsonText(document).size());
        Vault(fakes.folders.data / kStorageFolderName, SecretBytes(key)).saveState(document);
      }
      before = Footprint::now();
    });
    h->fakes.settle();
    h->web().evaluated.clear();
  }
  const Footprint opened = Footprint::now() - before;

  // The bootstrap stays installed in the web view, as a real one keeps it.
  double bootstrapBytes = 0;
  for (const std::string& script : h->web().userScripts)
    bootstrapBytes += static_cast<double>(script.size());

  const Json edits[] = {cardAt(cards / 2, 'x'), cardAt(cards / 2, 'y')};
  const auto save = [&](int n) {
    bool ok = false;
    h->web().post(
        {{"method", "saveCard"},
         {"payload", {{"card", edits[n % 2]}}},
         {"epoch", h->app->panel().state().stateEpoch}},
        [&](std::optional<Json> result, std::optional<std::string>) { ok = result.has_value(); });
    h->fakes.settle();
    h->web().evaluated.clear();
    h->fakes.launcherWindows.loads.clear();
    return ok;
  };
  for (int n = 0; n < kWarmUpSaves; ++n)
    if (!save(n))
      return state.SkipWithError("the save was refused");
  const Footprint warm = Footprint::now();
  const Footprint saved = warm - before;
  for (int n = 0; n < kSaves; ++n)
    if (!save(n))
      return state.SkipWithError("the save was refused");
  const Footprint grown = Footprint::now() - warm;

  state.counters["text_MB"] = textBytes / 1e6;
  state.counters["heap_MB"] = opened.heap / 1e6;
  state.counters["heap_x_text"] = opened.heap / textBytes;
  state.counters["rss_MB"] = opened.resident / 1e6;
  // Once saves have run: the buffers and texts a save keeps for the next one.
  state.counters["saved_heap_MB"] = saved.heap / 1e6;
  state.counters["saved_heap_x_text"] = saved.heap / textBytes;
  state.counters["saved_rss_MB"] = saved.resident / 1e6;
  state.counters["bootstrap_MB"] = bootstrapBytes / 1e6;
  state.counters["heap_growth_kB"] = grown.heap / 1e3;
  state.counters["rss_growth_kB"] = grown.resident / 1e3;
}

// One run each: the figures are sizes, not times.
BENCHMARK(StoreFootprint)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zindle

BENCHMARK_MAIN();
