// ProtectedEditorTiming holds the limits of a protected card window's display
// lifetime and the text of its countdown.
#pragma once

#include <string>

namespace zindle {

struct ProtectedEditorTiming {
  static constexpr double lowTime = 30;          // an editor turns red and offers more time
  static constexpr double viewerLowTime = 15;    // a viewer turns red
  static constexpr double readingLifetime = 300; // the longest display lifetime
  static constexpr double editingLifetime = 300; // the longest time an extension may give
  static constexpr double shortestLifetime = 0.001;
  static constexpr double countdownInterval = 0.25;
  static constexpr const char* extensionQuestion = "편집 시간이 곧 끝나요. 계속 편집할까요?";

  // "편집 가능 시간 MM:SS" or "조회 가능 시간 MM:SS", whole seconds rounded up;
  // minutes are not capped at 59. A negative or non-finite time reads 00:00.
  static std::string label(double seconds, bool editing);

  // The display lifetime a protected window gets for `requested` seconds (nothing:
  // the longest), kept between the shortest and the longest.
  static double lifetime(const double* requested);

  // Whether an extension's answer is usable: finite, above 0 and at most the
  // editing lifetime, with a millisecond of slack for the time the answer took to
  // compute (it is then clamped to the lifetime).
  static bool acceptsExtension(double seconds);
};

} // namespace zindle
