#include "platform/activation_settle.h"

namespace zindle {

ActivationSettle::Verdict ActivationSettle::verdict(bool ownFocus, Duration now) const {
  if (ownFocus)
    return Verdict::active;
  // The window manager is asked only when the answer matters.
  const bool passing = closedAt_ && now - *closedAt_ < kSettle;
  if (!passing && focus_.activeWindow() == ActiveWindow::another)
    return Verdict::inactive;
  return Verdict::settling;
}

} // namespace zindle
