// A 20 MB "importFile" posted to the controller's message bridge over the fakes: the
// message text parsed as the bridge receives it, vetted, dispatched, the Base64
// decoded strictly, the file staged (no thumbnail for a .bin) and answered; then
// the staged file is dropped as a lock would. Peak RSS is reported with it.
#include "app/app_delegate.h"
#include "base/base64.h"
#include "files/files_controller.h"
#include "support/app_harness.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace zindle {
namespace {

void BM_Import20MB(benchmark::State& state) {
  test::AppHarness h;
  const std::vector<std::uint8_t> bytes(20'000'000, 0x5a);
  const std::string text = Json{{"method", "importFile"},
                                {"payload", {{"name", "big.bin"}, {"data", base64Encode(bytes)}}}}
                               .dump();
  for (auto _ : state) {
    const test::Answer answer = h.post(parseJson(text));
    if (!answer.result)
      return state.SkipWithError(answer.error.value_or("no answer").c_str());
    state.PauseTiming();
    h.app->files().clearPendingFiles();
    state.ResumeTiming();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peakRSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

BENCHMARK(BM_Import20MB)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zindle

BENCHMARK_MAIN();
