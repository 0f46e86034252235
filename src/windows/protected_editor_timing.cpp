/*
 * Formats a countdown and bounds lifetimes and extensions, dealing with values that are not finite
 * before they reach a cast or a clamp.
 */
#include "windows/protected_editor_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zindle {

std::string ProtectedEditorTiming::label(double seconds, bool editing) {
  long long whole = 0;
  // The cap keeps the cast within long long. 59.2 seconds rounds up to 60 and prints as 01:00.
  if (std::isfinite(seconds) && seconds > 0)
    whole = static_cast<long long>(std::min(std::ceil(seconds), 1e15));
  char digits[64];
  std::snprintf(digits, sizeof digits, "%02lld:%02lld", whole / 60, whole % 60);
  return std::string(editing ? "편집 가능 시간 " : "조회 가능 시간 ") + digits;
}

double ProtectedEditorTiming::lifetime(const double* requested) {
  double seconds = requested ? *requested : readingLifetime;
  // NaN would pass through std::clamp unchanged, since its comparisons are false; infinity clamps
  // as usual.
  if (std::isnan(seconds))
    seconds = shortestLifetime;
  return std::clamp(seconds, shortestLifetime, readingLifetime);
}

bool ProtectedEditorTiming::acceptsExtension(double seconds) {
  return std::isfinite(seconds) && seconds > 0 && seconds <= editingLifetime + 0.001;
}

} // namespace zindle
