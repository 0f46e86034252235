// saveState against the bare seal, write, fsync and rename of the same bytes.
#include "bench_documents.h"

#include "storage/vault.h"

#include <filesystem>

namespace zindle {
namespace {

using bench::atDocumentSizes;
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

BENCHMARK(SaveState)->Apply(atDocumentSizes);
BENCHMARK(BareSealedWrite)->Apply(atDocumentSizes);

} // namespace
} // namespace zindle

int main(int argc, char** argv) {
  return zindle::bench::runAgainstBareSealedWrite(argc, argv, "SaveState");
}
