// The native card list's refresh at 1,000 and 10,000 cards: the model's update and
// layout with nothing changed, and with a search that keeps a tenth of the cards.
// The time per card and the 10,000/1,000 ratio (near 10 at worst: the refresh is
// linear) are printed; "rowsMade" counts row models made by an unchanged refresh
// (none). On a display, the GTK list is refreshed too, with the row widgets it made
// ("widgets"), which stay bounded by the visible rows.
#include "cardlist/native_cards_view.h"
#include "cardlist/native_cards_view_gtk.h"
#include "platform/linux/gtk_panel_window.h"
#include "platform/linux/pango_text_measurer.h"
#include "ratio_reporter.h"
#include "storage/card_query.h"

#include <gtk/gtk.h>

namespace zindle {
namespace {

// Metrics without fonts, so that the headless numbers measure the list alone.
class FixedMeasurer : public TextMeasurer {
public:
  double wrappedHeight(std::string_view text, double fontSize, double width) const override {
    const double perLine = std::max(1.0, width / (fontSize * 0.5));
    return std::max(1.0, std::ceil(static_cast<double>(text.size()) / perLine)) * fontSize * 1.25;
  }
  double lineWidth(std::string_view text, double fontSize, bool) const override {
    return static_cast<double>(text.size()) * fontSize * 0.5;
  }
};

Json makeCards(int count) {
  Json cards = Json::array();
  for (int i = 0; i < count; ++i)
    cards.push_back(
        {{"id", "card-" + std::to_string(i)},
         {"type", i % 7 == 0 ? "file" : "text"},
         {"title", "제목 " + std::to_string(i)},
         {"value", (i % 10 == 0 ? "needle " : "") + std::string("메모 본문 ") + std::to_string(i)},
         {"pinned", i % 50 == 0}});
  return cards;
}

void refresh(benchmark::State& state, bool searching) {
  const int count = static_cast<int>(state.range(0));
  const Json all = makeCards(count);
  FixedMeasurer measurer;
  NativeCardsView view(measurer);
  const auto shownCards = [&] {
    if (!searching)
      return all;
    Json shown = Json::array();
    for (const Json& card : all)
      if (CardQuery::matches(card, "all", "needle"))
        shown.push_back(card);
    return shown;
  };
  view.update(shownCards(), {}, {}, false, 14, 10, true, "");
  view.layout(420, 640, 420, 592);
  const NativeCardRow* first = view.row(view.orderedIDs().front());
  for (auto _ : state) {
    view.update(shownCards(), {}, {}, false, 14, 10, !searching, "");
    view.layout(420, 640, 420, 592);
    benchmark::DoNotOptimize(view.rowFrames().data());
  }
  state.counters["rowsMade"] = view.row(view.orderedIDs().front()) == first ? 0 : 1;
  state.counters["perCard"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_RefreshUnchanged(benchmark::State& state) {
  refresh(state, false);
}
BENCHMARK(BM_RefreshUnchanged)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_RefreshSearching(benchmark::State& state) {
  refresh(state, true);
}
BENCHMARK(BM_RefreshSearching)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

struct QuietDelegate : PanelWindowDelegate {
  void windowDidResize() override {}
  void windowDidMiniaturize() override {}
  void windowDidDeminiaturize() override {}
  bool windowShouldClose() override { return false; }
};

void BM_GtkRefresh(benchmark::State& state) {
  static const bool display = gtk_init_check(nullptr, nullptr);
  if (!display) {
    state.SkipWithError("no display");
    return;
  }
  const Json cards = makeCards(static_cast<int>(state.range(0)));
  QuietDelegate delegate;
  PangoTextMeasurer measurer;
  NativeCardsView view(measurer);
  GtkPanelWindow panel(delegate, nullptr, nullptr, "Zindle", {420, 640});
  GtkNativeCardsSurface surface(panel, view, measurer.family());
  surface.setFrame({0, 0, 420, 640});
  surface.setHidden(false);
  panel.makeKeyAndOrderFront();
  view.update(cards, {}, {}, false, 14, 10, true, "");
  surface.render();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  for (auto _ : state) {
    view.update(cards, {}, {}, false, 14, 10, true, "");
    surface.render();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  state.counters["widgets"] = static_cast<double>(surface.madeRows());
}
BENCHMARK(BM_GtkRefresh)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zindle

int main(int argc, char** argv) {
  zindle::bench::RatioReporter reporter;
  reporter.compare("BM_RefreshUnchanged/10000", "BM_RefreshUnchanged/1000");
  reporter.compare("BM_RefreshSearching/10000", "BM_RefreshSearching/1000");
  reporter.compare("BM_GtkRefresh/10000", "BM_GtkRefresh/1000");
  return zindle::bench::runWithRatios(argc, argv, reporter);
}
