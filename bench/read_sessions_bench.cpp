// Read leases for 1,000 protected cards: one reveal-all batch (with a trivial read
// and response) beside 1,000 single grants, and expire() over 1,000 stored leases,
// both when none has ended (the check made each time the application comes to or
// leaves the front) and when all have.
#include "protection/read_sessions.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace zindle {
namespace {

constexpr int kCards = 1000;

struct Fixture {
  double now = 1000;
  std::shared_ptr<AccessGate> gate = std::make_shared<AccessGate>([this] { return now; });
  SecretBytes key{std::vector<std::uint8_t>(32, 7)};
  std::vector<ProtectedReadSessions::BatchCard> cards;

  Fixture() {
    char id[16];
    for (int i = 0; i < kCards; ++i) {
      std::snprintf(id, sizeof id, "card-%04d", i);
      cards.push_back({id, "revision", 0});
    }
  }
  void fill(ProtectedReadSessions& sessions) const {
    for (const auto& card : cards)
      sessions.grant(card.cardID, card.revision, key.clone());
  }
};

void GrantBatch(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    ProtectedReadSessions sessions(f.gate);
    const auto request = sessions.batchRequest(f.cards);
    auto responses = sessions.grantBatch(
        request, f.key, [&] { return f.cards; }, [] { return true; }, [] { return true; },
        [](const std::string& id) { return id.size(); },
        [](std::size_t size, const ProtectedReadSessions::Entry&) { return size; });
    benchmark::DoNotOptimize(responses);
  }
  state.SetItemsProcessed(state.iterations() * kCards);
}

void SingleGrants(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    ProtectedReadSessions sessions(f.gate);
    f.fill(sessions);
    benchmark::DoNotOptimize(sessions.size());
  }
  state.SetItemsProcessed(state.iterations() * kCards);
}

void ExpireNoneEnded(benchmark::State& state) {
  Fixture f;
  ProtectedReadSessions sessions(f.gate);
  f.fill(sessions);
  for (auto _ : state)
    benchmark::DoNotOptimize(sessions.expire());
  state.SetItemsProcessed(state.iterations() * kCards);
}

void ExpireAllEnded(benchmark::State& state) {
  Fixture f;
  ProtectedReadSessions sessions(f.gate);
  for (auto _ : state) {
    state.PauseTiming();
    f.now = 1000;
    f.fill(sessions);
    f.now += ProtectedReadSessions::kLifetime;
    state.ResumeTiming();
    benchmark::DoNotOptimize(sessions.expire());
  }
  state.SetItemsProcessed(state.iterations() * kCards);
}

BENCHMARK(GrantBatch);
BENCHMARK(SingleGrants);
BENCHMARK(ExpireNoneEnded);
BENCHMARK(ExpireAllEnded);

} // namespace
} // namespace zindle

BENCHMARK_MAIN();
