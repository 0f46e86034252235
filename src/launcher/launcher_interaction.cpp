/*
 * Computes the launcher's open-and-close cross-fade from a start time and two endpoints, so
 * nothing is updated between frames.
 */
#include "launcher/launcher_interaction.h"

#include <algorithm>

namespace zindle {

double LauncherDisclosure::progress(double at) const {
  const double p = std::clamp((at - started) / duration, 0.0, 1.0);
  return from + (target - from) * p * p * (3 - 2 * p);
}

void LauncherDisclosure::setExpanded(bool expand, double at, bool animated) {
  const double end = expand ? 1 : 0;
  if (animated) {
    if (expand == expanded)
      return;
    // Must be read before started changes: a fade reversed 0.09 s into 0.18 resumes from 0.5.
    from = progress(at);
    target = end;
  } else {
    from = end;
    target = end;
  }
  started = at;
  expanded = expand;
}

bool LauncherDisclosure::isAnimating(double at) const {
  return from != target && at < started + duration;
}

} // namespace zindle
