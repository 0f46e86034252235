// "revealAllProtectedCards" over 1,000 protected cards, through the controller over
// fakes (the password dialog answered at once), beside the 1,000 bare
// readProtectedMetadata calls it cannot do without.
#include "app/app_delegate.h"
#include "protection/protected_key.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "ratio_reporter.h"
#include "support/fake_platform.h"

#include <cstdio>

namespace zindle {
namespace {

// Compares a whole reveal of the protected cards, from request through password answer to
// response, with direct metadata reads of the same cards. Both benchmarks use one shared fixture,
// whose key lies in the fake keychain and also sealed the cards. RevealAll locks the cards again
// after each round, with the clock stopped, so that every round begins locked.
constexpr int kCards = 1000;

struct Fixture {
  Fixture() {
    fakes.keychain.put(kProtectionKeyService, kProtectionKeyAccount, key.span());
    app = std::make_unique<AppDelegate>(fakes.platform());
    app->applicationDidFinishLaunching();
    CardStore& cards = *app->store().cards;
    cards.savePreferences({{"settings", {{"theme", "pink"}}}});
    char id[16];
    for (int i = 0; i < kCards; ++i) {
      std::snprintf(id, sizeof id, "card-%04d", i);
      cards.protectedCards().protectCard(
          {{"id", id}, {"type", "text"}, {"title", "비밀"}, {"value", "비밀 값"}}, std::nullopt,
          key);
      ids.emplace_back(id);
    }
    settle();
  }
  void settle() { fakes.settle(); }

  test::FakePlatform fakes;
  SecretBytes key{std::vector<std::uint8_t>(32, 0x42)};
  std::unique_ptr<AppDelegate> app;
  std::vector<std::string> ids;
};

// Built at the first call and kept for the process, so the cards are protected once however often
// the library calls the benchmarks to settle on an iteration count.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void RevealAll(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::size_t records = 0;
    f.app->readAccess().revealAllProtectedCards(
        [&](std::optional<Json> result, std::optional<std::string>) {
          // A refusal carries no result and counts as 0 records, which fails the check against
          // kCards below.
          records = result ? result->size() : 0;
        });
    // Answers the dialog that the request above has just opened; settling then runs the queued
    // work before records is read.
    f.fakes.authenticator.last()->succeed();
    f.settle();
    if (records != kCards)
      state.SkipWithError("the batch failed");
    state.PauseTiming();
    f.app->protection().lockProtected(ProtectionController::ProtectedLockReason::manual);
    f.settle();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCards);
}

// Passes the key straight to each read, so no dialog or lease takes part.
void ReadMetadata(benchmark::State& state) {
  Fixture& f = fixture();
  const CardStore& cards = *f.app->store().cards;
  for (auto _ : state)
    for (const std::string& id : f.ids)
      benchmark::DoNotOptimize(cards.protectedCards().readProtectedMetadata(id, f.key));
  // One iteration counts as 1,000 items here and in RevealAll, which makes their items per second
  // comparable.
  state.SetItemsProcessed(state.iterations() * kCards);
}

BENCHMARK(RevealAll)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadMetadata)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zindle

int main(int argc, char** argv) {
  zindle::bench::RatioReporter reporter;
  reporter.compare("RevealAll", "ReadMetadata");
  return zindle::bench::runWithRatios(argc, argv, reporter);
}
