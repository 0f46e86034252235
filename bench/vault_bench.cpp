// saveState against the bare seal, write, fsync and rename of the same bytes.
#include "bench_documents.h"
#include "ratio_reporter.h"

#include "storage/vault.h"

#include <filesystem>

namespace zindle {
namespace {

using bench::BareSealedWrite;
using bench::benchFolder;
using bench::documentOf;

void SaveState(benchmark::State& state) {
  const auto dir = benchFolder();
  Vault vault(dir, randomKey());
  const Json doc = documentOf(static_cast<int>(state.range(0)));
  for (auto _ : state)
    vault.saveState(doc);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(toJsonText(doc).size()));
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
