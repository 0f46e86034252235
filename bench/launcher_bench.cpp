// The launcher's drawing and theme work and the glass: a frame of the frost
// cross-fade painted with cairo at 1x and 2x (60 of them a second during a run), a
// theme update as every state publication makes it (its images decoded anew), and a
// glass update with four regions of the largest size, painted clipped to the panel.
// The glass painting needs a display; without one that case reports why.
#include "launcher/glass_background.h"
#include "launcher/launcher_theme.h"
#include "launcher/orb.h"
#include "platform/linux/gtk_launcher_window.h"
#include "platform/linux/gtk_panel_window.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

namespace zindle {
namespace {

const std::filesystem::path kResources = ZINDLE_RESOURCES;

// Services the button asks for that no case here uses.
struct Quiet : Scheduler, Clock, UserDefaults, Screens {
  std::unique_ptr<Timer> scheduleTimer(Duration, bool, TimerMode, std::function<void()>) override {
    return nullptr;
  }
  void beginModal() override {}
  void endModal() override {}
  bool modalRunning() const override { return false; }
  Duration uptime() const override { return Duration(seconds); }
  WallTime now() const override { return {}; }
  std::optional<double> number(const std::string&) const override { return std::nullopt; }
  void setNumber(const std::string&, double) override {}
  void remove(const std::string&) override {}
  std::vector<Rect> visibleFrames() const override { return {}; }
  std::optional<Rect> mainVisibleFrame() const override { return std::nullopt; }
  double seconds = 100;
};

struct Button {
  Button() : orb({quiet, quiet, quiet, quiet, windows}) {}
  Quiet quiet;
  GtkLauncherWindows windows;
  Orb orb;
};

void frostFrame(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  Button b;
  const Json settings = {{"theme", "frost"}, {"frostColor", "violet"}};
  applyLauncherTheme(b.orb, b.windows, kResources, &settings, false);
  // Half way through opening: both images are painted.
  b.orb.setExpanded(true, true);
  b.quiet.seconds += 0.09;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 68 * scale, 68 * scale);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    CairoLauncherCanvas canvas(cr, 68);
    b.orb.draw(canvas);
    cairo_destroy(cr);
  }
  cairo_surface_destroy(surface);
}
BENCHMARK(frostFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void themeUpdate(benchmark::State& state) {
  Button b;
  const Json settings = {{"theme", "frost"}, {"frostColor", "gold"}};
  for (auto _ : state)
    applyLauncherTheme(b.orb, b.windows, kResources, &settings, true);
}
BENCHMARK(themeUpdate)->Unit(benchmark::kMicrosecond);

void glassUpdate(benchmark::State& state) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return;
  }
  struct NoDelegate : PanelWindowDelegate {
    void windowDidResize() override {}
    void windowDidMiniaturize() override {}
    void windowDidDeminiaturize() override {}
    bool windowShouldClose() override { return false; }
  } delegate;
  GtkPanelWindow panel(delegate, nullptr, nullptr, "Zindle", {462, 662});
  GlassBackground glass([&] { return panel.addGlassPatch(); }, [] { return 662.0; });
  GtkWidget* layer = panel.glassLayer();
  GtkAllocation area = {0, 0, 462, 662};
  gtk_widget_show_all(panel.window());
  gtk_widget_size_allocate(layer, &area);
  Json regions = Json::array();
  for (int i = 0; i < 4; ++i)
    regions.push_back({{"x", -9000 + i},
                       {"y", -9000},
                       {"width", 10000},
                       {"height", 10000},
                       {"radii", {40, 40, 40, 40}}});
  const Json payload = {{"theme", "frost"}, {"regions", regions}};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 462, 662);
  for (auto _ : state) {
    glass.update(payload);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(layer, cr);
    cairo_destroy(cr);
  }
  cairo_surface_destroy(surface);
}
BENCHMARK(glassUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zindle

BENCHMARK_MAIN();
