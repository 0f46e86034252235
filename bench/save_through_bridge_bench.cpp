// A card save end to end: the "saveCard" message handed to the controller's bridge
// over the fakes, dispatched, saved, published ("quovin-state" and the bootstrap)
// and answered, with the answer as the JSON text the web view passes on;
// against the bare durable sealed write of the same document.
#include "bench_documents.h"

#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "support/app_harness.h"

#include <filesystem>

namespace zindle {
namespace {

using bench::atDocumentSizes;
using bench::BareDurableSealedWrite;
using bench::cardAt;
using bench::documentOf;

void SaveThroughBridge(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  test::AppHarness h([cards](test::FakePlatform& fakes) {
    const std::vector<std::uint8_t> key(32, 0x07);
    fakes.keychain.put(vaultKeyService(fakes.bundle.id), kVaultKeyAccount, key);
    Vault(fakes.folders.data / kStorageFolderName, SecretBytes(key)).saveState(documentOf(cards));
  });
  const Json edits[] = {cardAt(cards / 2, 'x'), cardAt(cards / 2, 'y')};
  std::size_t n = 0;
  std::size_t replied = 0;
  for (auto _ : state) {
    bool ok = false;
    h.web().post({{"method", "saveCard"},
                  {"payload", {{"card", edits[n++ % 2]}}},
                  {"epoch", h.app->panel().state().stateEpoch}},
                 ScriptReplyHandler(
                     [&](std::optional<Json> result, std::optional<std::string>) {
                       if (result) {
                         replied += toJsonText(*result).size();
                         ok = true;
                       }
                     },
                     [&](const std::string& jsonText) {
                       replied += jsonText.size();
                       ok = true;
                     }));
    h.fakes.mainQueue.runAll();
    if (!ok)
      return state.SkipWithError("the save was refused");
    state.PauseTiming();
    h.web().evaluated.clear();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(replied);
}

BENCHMARK(SaveThroughBridge)->Apply(atDocumentSizes);
BENCHMARK(BareDurableSealedWrite)->Apply(atDocumentSizes);

} // namespace
} // namespace zindle

int main(int argc, char** argv) {
  return zindle::bench::runAgainstBareDurableWrite(argc, argv, {"SaveThroughBridge"});
}
