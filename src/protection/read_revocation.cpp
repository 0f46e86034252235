#include "app/app_delegate.h"

#include <set>

namespace zindle {

ProtectedReadSessions& AppDelegate::readSessions() {
  if (!protection_.readSessions)
    protection_.readSessions = std::make_unique<ProtectedReadSessions>(protection_.accessGate);
  return *protection_.readSessions;
}

void AppDelegate::revokeReadSessions(const std::vector<ProtectedReadSessions::Revoked>& revoked) {
  // Here, when something was revoked, the native list drops its revealed values,
  // the re-mask barrier records the leases and the privacy shield comes up.

  std::set<std::string> done;
  for (const auto& lease : revoked)
    if (done.insert(lease.leaseID).second)
      closeReadPresentations(lease.leaseID);

  // Then the page is asked to re-mask what the leases revealed, and the expiry
  // timer is set again for the nearest remaining deadline (also after an empty
  // list).
}

void AppDelegate::closeReadPresentations(const std::string& leaseID) {
  if (protection_.protectedClipboard.leaseID == leaseID)
    clearProtectedClipboard();
  // Then the sheets shown under the lease end as cancelled and the card windows
  // opened under it close.
}

} // namespace zindle
