// How long the main loop goes without a turn while the store saves, at the document
// sizes of the storage benchmarks: with the write in place, and with the write on
// the storage queue (StoreWrites), as the application saves: the document is made
// in one turn, sealed and written on the queue, and adopted in a later turn. A tick
// source on the loop notes each turn; the counter `longest_gap_ms` is the longest
// stretch between two turns across the saves, and what a frame (16 ms) must stay
// above.
#include "bench_documents.h"

#include "platform/linux/glib_main_queue.h"
#include "platform/serial_queue.h"
#include "storage/card_store.h"
#include "storage/store_writes.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace zindle {
namespace {

using bench::atDocumentSizes;
using bench::benchFolder;
using bench::cardAt;
using bench::documentOf;
using Clock = std::chrono::steady_clock;

// Notes the longest stretch between two turns of the default main context.
struct TurnWatch {
  Clock::time_point last = Clock::now();
  Clock::duration longest{};
  guint source = 0;

  TurnWatch() {
    source = g_timeout_add(
        1,
        [](gpointer data) -> gboolean {
          static_cast<TurnWatch*>(data)->turn();
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  ~TurnWatch() { g_source_remove(source); }
  void turn() {
    const auto now = Clock::now();
    longest = std::max(longest, now - last);
    last = now;
  }
};

void Saves(benchmark::State& state, bool background) {
  const int cards = static_cast<int>(state.range(0));
  const auto dir = benchFolder();
  GLibMainQueue main;
  ThreadSerialQueue io("bench.storage", main);
  StoreWrites inPlace;
  StoreWrites onTheQueue(main, io);
  Vault vault(dir, randomKey());
  CardStore store(vault, documentOf(cards), background ? &onTheQueue : &inPlace);
  const Json edits[] = {cardAt(cards / 2, 'x'), cardAt(cards / 2, 'y')};
  std::size_t n = 0;
  bool saved = false;
  const auto done = [&saved](std::exception_ptr error) {
    if (error)
      std::rethrow_exception(error);
    saved = true;
  };
  // The first save keeps the text of every record, which later ones reuse.
  store.upsertUnprotected(edits[n++ % 2], std::nullopt, std::nullopt, done);
  main.runUntil([&] { return saved; });
  TurnWatch watch;
  for (auto _ : state) {
    // Each save starts from the loop, as a request does, and the loop turns on a
    // little after it lands before the next.
    saved = false;
    main.async([&] {
      watch.turn();
      store.upsertUnprotected(edits[n++ % 2], std::nullopt, std::nullopt, done);
    });
    main.runUntil([&] { return saved; });
    const auto settle = Clock::now() + std::chrono::milliseconds(3);
    main.runUntil([&] { return Clock::now() >= settle; });
  }
  state.counters["longest_gap_ms"] =
      std::chrono::duration<double, std::milli>(watch.longest).count();
  std::filesystem::remove_all(dir);
}

void SaveWithTheWriteInPlace(benchmark::State& state) {
  Saves(state, false);
}
void SaveWithTheWriteOnTheStorageQueue(benchmark::State& state) {
  Saves(state, true);
}

BENCHMARK(SaveWithTheWriteInPlace)->Apply(atDocumentSizes)->UseRealTime();
BENCHMARK(SaveWithTheWriteOnTheStorageQueue)->Apply(atDocumentSizes)->UseRealTime();

} // namespace
} // namespace zindle

BENCHMARK_MAIN();
