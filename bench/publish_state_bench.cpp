// `publishState` over 1,000 cards with 100 protected card viewers open, each under
// a read lease of its own, beside the same store with nothing open: what the
// publication's checks of leases and windows add to every change.
#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "protection/protected_key.h"
#include "protection/read_access.h"
#include "ratio_reporter.h"
#include "support/fake_platform.h"
#include "windows/card_windows_controller.h"

#include <cstdio>

namespace zindle {
namespace {

// Measures one publication of the panel's state twice, once with the protected cards open and once
// with the same store and no windows. Fixture builds the application over fakes, stores the cards
// and, if asked, grants read leases through a reveal and presents a window for each lease. Publish
// then times publishState alone and checks the windows before and after the loop.
constexpr int kCards = 1000;
constexpr int kProtected = 100;

struct Fixture {
  explicit Fixture(bool open) {
    fakes.keychain.put(kProtectionKeyService, kProtectionKeyAccount, key.span());
    app = std::make_unique<AppDelegate>(fakes.platform());
    app->applicationDidFinishLaunching();
    CardStore& cards = *app->store().cards;
    cards.savePreferences({{"settings", {{"theme", "pink"}}}});
    char id[16];
    for (int i = 0; i < kCards; ++i) {
      std::snprintf(id, sizeof id, "card-%04d", i);
      const Json card = {{"id", id}, {"type", "text"}, {"title", "카드"}, {"value", "값"}};
      // Cards card-0000 to card-0099 are protected and card-0100 to card-0999 are plain; the
      // window loop below rebuilds the protected ids from the same format.
      if (i < kProtected)
        cards.protectedCards().protectCard(card, std::nullopt, key);
      else
        cards.upsertUnprotected(card);
    }
    settle();
    if (!open)
      return;
    app->readAccess().revealAllProtectedCards(
        [](std::optional<Json>, std::optional<std::string>) {});
    // The reveal waits for the password dialog, so the answer and the settling must both come
    // before the leases are looked up.
    fakes.authenticator.last()->succeed();
    settle();
    for (int i = 0; i < kProtected; ++i) {
      std::snprintf(id, sizeof id, "card-%04d", i);
      const ProtectedReadSessions::Entry* lease = app->readAccess().readSessions().stored(id);
      // A missing lease leaves the window count short of kProtected, which Publish reports.
      if (!lease)
        continue;
      const ProtectedCard opened = cards.protectedCards().readProtected(id, key);
      app->cardWindows().presentCard(opened.card, std::nullopt, false, *lease);
    }
  }
  void settle() { fakes.settle(); }

  // Declared before the application built on it, and so destroyed after it.
  test::FakePlatform fakes;
  SecretBytes key{std::vector<std::uint8_t>(32, 0x42)};
  std::unique_ptr<AppDelegate> app;
};

void Publish(benchmark::State& state, bool open) {
  Fixture f(open);
  if (open && (f.app->cardWindows().state().cardWindows.size() != kProtected ||
               f.app->readAccess().readSessions().size() != kProtected))
    state.SkipWithError("the windows or leases did not open");
  for (auto _ : state) {
    f.app->panel().publishState(false);
    state.PauseTiming();
    // Clearing with the clock stopped keeps the fake's record of scripts from growing across
    // iterations without adding to the time.
    f.fakes.web()->evaluated.clear();
    state.ResumeTiming();
  }
  // Windows closed during the loop would have made the later iterations cheaper.
  if (open && f.app->cardWindows().state().cardWindows.size() != kProtected)
    state.SkipWithError("a publication closed windows of unchanged cards");
}

void PublishWithWindowsAndLeases(benchmark::State& state) {
  Publish(state, true);
}

void PublishWithNothingOpen(benchmark::State& state) {
  Publish(state, false);
}

BENCHMARK(PublishWithWindowsAndLeases)->Unit(benchmark::kMillisecond);
BENCHMARK(PublishWithNothingOpen)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zindle

int main(int argc, char** argv) {
  zindle::bench::RatioReporter reporter;
  reporter.compare("PublishWithWindowsAndLeases", "PublishWithNothingOpen");
  return zindle::bench::runWithRatios(argc, argv, reporter);
}
