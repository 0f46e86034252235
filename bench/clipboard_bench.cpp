// Automatic capture's costs: a poll that finds the change count where it was (the
// twice-a-second case, which reads nothing else), and taking a copied text into a
// full history of 50 clips of 20,000 UTF-16 units each, read afresh from the stored
// preferences as every capture does: a new text that evicts the oldest clip, and a
// copy of the oldest clip, which moves it to the front.
#include "companions/clipboard_capture.h"
#include "companions/clipboard_history.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace zindle {
namespace {

void PollWithoutChange(benchmark::State& state) {
  ClipboardChangeObserver observer;
  observer.configure(true, false, 42);
  const std::vector<std::string> types;
  for (auto _ : state) {
    auto text = observer.poll(
        42, types, false, [] { return std::optional<std::string>("never read"); },
        [] { return 42L; });
    benchmark::DoNotOptimize(text);
  }
}

// 20,000 units: Hangul (one unit, three bytes each) and five digits of `n` last.
std::string longText(int n) {
  std::string text;
  for (int i = 0; i < 19'995; ++i)
    text += "가";
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05d", n);
  return text + digits;
}

Json fullHistory() {
  Json clips = Json::array();
  for (int i = 0; i < 50; ++i)
    clips.push_back({{"id", "clip-" + std::to_string(i)}, {"text", longText(i)}});
  return {{"clips", clips}, {"clipboardAutoCapture", true}, {"clipboardRevision", 1}};
}

void CaptureNewIntoFullHistory(benchmark::State& state) {
  const Json stored = fullHistory();
  const std::string text = longText(99);
  for (auto _ : state) {
    ClipboardHistoryState history(stored);
    benchmark::DoNotOptimize(history.capture(text, true));
  }
}

void CaptureOldestAgain(benchmark::State& state) {
  const Json stored = fullHistory();
  const std::string text = stored["clips"][49]["text"];
  for (auto _ : state) {
    ClipboardHistoryState history(stored);
    benchmark::DoNotOptimize(history.capture(text, true));
  }
}

} // namespace
} // namespace zindle

BENCHMARK(zindle::PollWithoutChange);
BENCHMARK(zindle::CaptureNewIntoFullHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(zindle::CaptureOldestAgain)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
