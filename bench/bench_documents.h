// The state documents the storage benchmarks save, a fresh folder to save them in,
// and the baseline they are measured against: the bare seal, write, fsync and
// rename of the same document's text, at the same document sizes.
#pragma once

#include "ratio_reporter.h"

#include "base/crypto.h"
#include "base/uuid.h"
#include "storage/vault.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace zindle::bench {

// The document sizes, in cards, that each storage benchmark runs at.
constexpr int kDocumentSizes[] = {100, 1000, 10000};

inline void atDocumentSizes(benchmark::internal::Benchmark* family) {
  for (int cards : kDocumentSizes)
    family->Arg(cards);
  family->Unit(benchmark::kMillisecond);
}

inline std::filesystem::path benchFolder() {
  const char* base = std::getenv("ZINDLE_TEST_TMP");
  return std::filesystem::path(base ? base : "/tmp") / ("zindle-bench-" + makeUuid());
}

// Card `i` of a document, its 600-byte value made of `fill`.
inline Json cardAt(int i, char fill) {
  return {{"id", "card-" + std::to_string(i)},
          {"type", "text"},
          {"title", "카드 " + std::to_string(i)},
          {"value", std::string(600, fill)},
          {"pinned", false},
          {"protected", false}};
}

inline Json documentOf(int cards) {
  Json doc = Vault::defaultState();
  Json& items = doc["privateContent"]["items"];
  for (int i = 0; i < cards; ++i)
    items.push_back(cardAt(i, static_cast<char>('a' + i % 26)));
  return doc;
}

// Seals the text of documentOf(range(0)) and writes it to a temporary, syncs it and
// renames it over state.vault; with `syncFolder`, syncs the folder after the rename
// too, as a save of the store does.
inline void sealedWrites(benchmark::State& state, bool syncFolder) {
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
    if (syncFolder) {
      int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
      ::fsync(folder);
      ::close(folder);
    }
  }
  std::filesystem::remove_all(dir);
}

// Registered by each program as BareSealedWrite, over documentOf(range(0)), with
// atDocumentSizes.
inline void BareSealedWrite(benchmark::State& state) {
  sealedWrites(state, false);
}

// The yardstick of a save: BareSealedWrite made as durable as the store's saves.
// Registered as BareDurableSealedWrite, with atDocumentSizes.
inline void BareDurableSealedWrite(benchmark::State& state) {
  sealedWrites(state, true);
}

// Runs the registered benchmarks and reports `measured` against BareSealedWrite at
// each document size.
inline int runAgainstBareSealedWrite(int argc, char** argv, const std::string& measured) {
  RatioReporter reporter;
  for (int cards : kDocumentSizes)
    reporter.compare(measured + "/" + std::to_string(cards),
                     "BareSealedWrite/" + std::to_string(cards));
  return runWithRatios(argc, argv, reporter);
}

// Reports each of `measured` against BareDurableSealedWrite at each document size.
inline int runAgainstBareDurableWrite(int argc, char** argv,
                                      const std::vector<std::string>& measured) {
  RatioReporter reporter;
  for (const std::string& name : measured)
    for (int cards : kDocumentSizes)
      reporter.compare(name + "/" + std::to_string(cards),
                       "BareDurableSealedWrite/" + std::to_string(cards));
  return runWithRatios(argc, argv, reporter);
}

} // namespace zindle::bench
