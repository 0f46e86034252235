// Attachment previews from their bytes to the first frame drawn on screen: a PDF of
// 200 pages, 2,000,000 bytes of text as one line and as 40,000 lines, and an image of
// 8000 × 5000 pixels (with the process's peak resident memory). They need a display;
// without one they report why and measure nothing.
#include "platform/linux/media_decoder_linux.h"
#include "support/media_fixtures.h"
#include "windows/attachment_preview.h"
#include "windows/attachment_preview_gtk.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

namespace zindle {
namespace {

bool displayReady() {
  static const bool ready = gtk_init_check(nullptr, nullptr);
  return ready;
}

// Shows the preview of `data` in a window and turns the main loop until it has
// drawn; false when it did not within a minute.
bool showUntilDrawn(const test::Bytes& data, const std::string& name) {
  MediaDecoderLinux decoder;
  auto content = AttachmentPreview::view(data, name, decoder);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 620, 420);
  GtkWidget* preview = attachmentPreviewWidget(*content, nullptr);
  gtk_container_add(GTK_CONTAINER(window), preview);
  bool drawn = false;
  g_signal_connect_after(window, "draw",
                         G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer flag) -> gboolean {
                           *static_cast<bool*>(flag) = true;
                           return FALSE;
                         }),
                         &drawn);
  gtk_widget_show_all(window);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!drawn && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, TRUE);
  wipePreviewWidgets(window);
  gtk_widget_destroy(window);
  content->clear();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return drawn;
}

void measure(benchmark::State& state, const test::Bytes& data, const std::string& name) {
  if (!displayReady()) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    if (!showUntilDrawn(data, name)) {
      state.SkipWithError("the preview was never drawn");
      return;
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peakRSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

void BM_PdfOf200Pages(benchmark::State& state) {
  static const test::Bytes pdf = test::makePdf("Page", 200);
  measure(state, pdf, "report.pdf");
}

void BM_TextAsOneLine(benchmark::State& state) {
  static const test::Bytes text(2'000'000, 'a');
  measure(state, text, "one-line.txt");
}

void BM_TextAs40000Lines(benchmark::State& state) {
  static const test::Bytes text = [] {
    test::Bytes bytes;
    const std::string line(49, 'b');
    while (bytes.size() + 50 <= 2'000'000) {
      bytes.insert(bytes.end(), line.begin(), line.end());
      bytes.push_back('\n');
    }
    return bytes;
  }();
  measure(state, text, "lines.log");
}

void BM_ImageOf8000x5000(benchmark::State& state) {
  static const test::Bytes image = test::makeImage(8000, 5000, "jpeg");
  measure(state, image, "photo.jpg");
}

BENCHMARK(BM_PdfOf200Pages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TextAsOneLine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TextAs40000Lines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImageOf8000x5000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace zindle

BENCHMARK_MAIN();
