/*
 * Revocations gather in one map until a matching answer empties it whole; each question is a copy,
 * so later records do not alter it.
 */
#include "protection/read_remask_barrier.h"

namespace zindle {

std::optional<ReadRemaskBarrier::Request> ReadRemaskBarrier::request() const {
  if (pending_.empty())
    return std::nullopt;
  Request request{generation_, {}};
  request.revoked.reserve(pending_.size());
  for (const auto& [leaseID, lease] : pending_)
    request.revoked.push_back(lease);
  return request;
}

void ReadRemaskBarrier::record(const std::vector<ProtectedReadSessions::Revoked>& revoked) {
  if (revoked.empty())
    return;
  ++generation_; // unsigned: wraps to 0 after the largest value
  for (const auto& lease : revoked)
    pending_.insert_or_assign(lease.leaseID, lease);
}

bool ReadRemaskBarrier::acknowledge(const Request& request, bool succeeded) {
  // A question asked at generation 4 is outdated once a record makes it 5: its answer returns
  // false and everything stays pending.
  if (!succeeded || request.generation != generation_ || pending_.empty())
    return false;
  pending_.clear();
  return true;
}

} // namespace zindle
