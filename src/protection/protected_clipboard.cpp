#include "protection/read_access.h"

namespace zindle {
namespace {

constexpr double kMaximumLifetime = 30;
constexpr double kMinimumLifetime = 0.001;

// At most 30 s (a NaN included), then at least 1 ms. Written as plain comparisons:
// std::min and std::max give no dependable answer for a NaN.
double clampedLifetime(double lifetime) {
  if (!(lifetime <= kMaximumLifetime))
    lifetime = kMaximumLifetime;
  if (lifetime < kMinimumLifetime)
    lifetime = kMinimumLifetime;
  return lifetime;
}

} // namespace

bool ReadAccess::copyProtected(const std::string& text,
                               const ProtectedReadSessions::Entry* session) {
  if (!session)
    return copyProtected(text, std::nullopt, kMaximumLifetime);
  return copyProtected(text, session->leaseID, readSessions().remaining(*session));
}

bool ReadAccess::copyProtected(const std::string& text, std::optional<std::string> leaseID,
                               double lifetime) {
  clearProtectedClipboard();
  Pasteboard& pasteboard = platform_.pasteboard;
  // A copy the desktop refused is not recorded: the count would then name whatever
  // the pasteboard held before, which is not ours to withdraw.
  if (!pasteboard.writeConcealedString(text))
    return false;
  reads_.protectedClipboard.record(pasteboard.changeCount(), std::move(leaseID));
  const Duration kept(clampedLifetime(lifetime));
  reads_.clipboardDeadline = platform_.clock.uptime() + kept;
  reads_.clipboardExpiry =
      platform_.scheduler.scheduleTimer(kept, false, TimerMode::common, [weak = weakSelf()] {
        if (const auto self = weak.lock())
          self->clearProtectedClipboard();
      });
  return true;
}

void ReadAccess::clearProtectedClipboard() {
  if (auto expiry = std::move(reads_.clipboardExpiry))
    expiry->invalidate();
  Pasteboard& pasteboard = platform_.pasteboard;
  if (reads_.protectedClipboard.consume(pasteboard.changeCount()))
    pasteboard.clearContents();
}

std::optional<double> ReadAccess::protectedCopyRemaining() const {
  if (!reads_.clipboardExpiry || !reads_.clipboardExpiry->isValid() ||
      !reads_.protectedClipboard.owns(platform_.pasteboard.changeCount()))
    return std::nullopt;
  return (reads_.clipboardDeadline - platform_.clock.uptime()).count();
}

} // namespace zindle
