// upsertUnprotected against the bare seal, write, fsync and rename of the same
// document: what the store adds to a save (copying, validation, lookup, JSON text).
#include "bench_documents.h"

#include "storage/card_store.h"

#include <filesystem>

namespace zindle {
namespace {

using bench::atDocumentSizes;
using bench::BareSealedWrite;
using bench::benchFolder;
using bench::cardAt;
using bench::documentOf;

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

BENCHMARK(UpsertUnprotected)->Apply(atDocumentSizes);
BENCHMARK(BareSealedWrite)->Apply(atDocumentSizes);

} // namespace
} // namespace zindle

int main(int argc, char** argv) {
  return zindle::bench::runAgainstBareSealedWrite(argc, argv, "UpsertUnprotected");
}
