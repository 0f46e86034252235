// Staging a file: thumbnails of the largest accepted images beside gdk-pixbuf's own
// reduced loading, and the refusal of a 50-megapixel image from its header alone.
// The peak resident size is reported with each; it only grows over a run, so run one
// benchmark per process (--benchmark_filter) to read one figure.
#include "files/staged_file_preview.h"
#include "platform/linux/media_decoder_linux.h"
#include "support/media_fixtures.h"

#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <sys/resource.h>

namespace zindle {
namespace {

void reportPeak(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peakRSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

const test::Bytes& image(const char* format) {
  static const test::Bytes png = test::makeImage(8000, 5000, "png");
  static const test::Bytes jpeg = test::makeImage(8000, 5000, "jpeg");
  return std::string_view(format) == "png" ? png : jpeg;
}

void thumbnail(benchmark::State& state, const char* format) {
  const test::Bytes& data = image(format);
  MediaDecoderLinux decoder;
  for (auto _ : state) {
    auto url = StagedFilePreview::pngDataURL(data, std::string("photo.") + format, decoder);
    if (!url)
      return state.SkipWithError("no thumbnail");
    benchmark::DoNotOptimize(url);
  }
  reportPeak(state);
}

// The same reduction by gdk-pixbuf's own loading at scale, for comparison.
void pixbufAtScale(benchmark::State& state, const char* format) {
  const test::Bytes& data = image(format);
  for (auto _ : state) {
    GInputStream* stream = g_memory_input_stream_new_from_data(data.data(), data.size(), nullptr);
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_stream_at_scale(stream, 320, 320, TRUE, nullptr, nullptr);
    g_object_unref(stream);
    if (!pixbuf)
      return state.SkipWithError("not loaded");
    g_object_unref(pixbuf);
  }
  reportPeak(state);
}

void BM_ThumbnailPng8000x5000(benchmark::State& state) {
  thumbnail(state, "png");
}
void BM_ThumbnailJpeg8000x5000(benchmark::State& state) {
  thumbnail(state, "jpeg");
}
void BM_PixbufAtScalePng8000x5000(benchmark::State& state) {
  pixbufAtScale(state, "png");
}
void BM_PixbufAtScaleJpeg8000x5000(benchmark::State& state) {
  pixbufAtScale(state, "jpeg");
}

void BM_Refused50MegapixelHeader(benchmark::State& state) {
  test::Bytes data = test::pngHeader(10000, 5000);
  data.resize(20'000'000, 0);
  MediaDecoderLinux decoder;
  for (auto _ : state) {
    if (StagedFilePreview::pngDataURL(data, "huge.png", decoder))
      return state.SkipWithError("a thumbnail was made");
  }
  reportPeak(state);
}

BENCHMARK(BM_ThumbnailPng8000x5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixbufAtScalePng8000x5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbnailJpeg8000x5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixbufAtScaleJpeg8000x5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refused50MegapixelHeader)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zindle

BENCHMARK_MAIN();
