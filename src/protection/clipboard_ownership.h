// ProtectedClipboardOwnership remembers that the general pasteboard holds the
// application's own protected copy: the pasteboard's change count right after the
// copy was written, and the read lease it was made under. Whatever changed the
// pasteboard since (another application, the user) makes the count differ, and the
// copy is then no longer ours to withdraw.
#pragma once

#include <optional>
#include <string>

namespace zindle {

struct ProtectedClipboardOwnership {
  std::optional<long> changeCount; // none while no copy is recorded
  std::optional<std::string> leaseID;

  bool owns(long count) const { return changeCount && *changeCount == count; }

  void record(long count, std::optional<std::string> lease) {
    changeCount = count;
    leaseID = std::move(lease);
  }

  // Answers as `owns` and forgets the record either way.
  bool consume(long currentCount) {
    const bool owned = owns(currentCount);
    changeCount.reset();
    leaseID.reset();
    return owned;
  }
};

} // namespace zindle
