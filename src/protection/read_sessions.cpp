/*
 * Keeps a map with one lease per card and a queue of revocations still owed to the caller.
 * Replacing a lease wipes its key at once but only queues its ids; a later call that ends leases
 * hands them out. Whether a ticket still holds is asked of the gate each time, so a lease can sit
 * in the map after it stopped being usable, until expire removes it. A batch freezes its cards,
 * validates them, chooses leases and validates again, and the map changes only in commitBatch.
 */
#include "protection/read_sessions.h"

#include "base/uuid.h"

namespace zindle {
namespace {

void sortByCardID(std::vector<ProtectedReadSessions::BatchCard>& cards) {
  // Both sides of a batch comparison need this order: validateBatch compares them pairwise and
  // finds duplicates as neighbours.
  std::stable_sort(cards.begin(), cards.end(),
                   [](const auto& a, const auto& b) { return a.cardID < b.cardID; });
}

} // namespace

ProtectedReadSessions::ProtectedReadSessions(std::shared_ptr<AccessGate> gate)
    : gate_(std::move(gate)) {}

ProtectedReadSessions::~ProtectedReadSessions() {
  // Dropping the map would only release the table's share of each key cell; wiping also empties it
  // for copies held elsewhere.
  for (const auto& [cardID, lease] : entries_)
    lease.key.wipe();
}

ProtectedReadSessions::Entry ProtectedReadSessions::makeLease(const std::string& cardID,
                                                              const std::string& revision,
                                                              SecretBytes key) const {
  // The lifetime starts here, when the ticket is drawn. Nothing is stored yet, so the caller must
  // store the lease or wipe its key.
  return Entry{cardID, revision, makeUuid(), LeaseKey(std::move(key)), gate_->ticket(kLifetime)};
}

ProtectedReadSessions::Entry ProtectedReadSessions::grant(const std::string& cardID,
                                                          const std::string& revision,
                                                          SecretBytes key) {
  const auto found = entries_.find(cardID);
  if (found != entries_.end()) {
    const Entry& stored = found->second;
    if (stored.revision == revision && gate_->accepts(stored.ticket))
      return stored;
    // The old lease id must be queued before insert_or_assign overwrites it, or nobody could
    // withdraw what that lease revealed.
    pending_.push_back(Revoked{cardID, stored.leaseID});
    stored.key.wipe();
  }
  Entry lease = makeLease(cardID, revision, std::move(key));
  entries_.insert_or_assign(cardID, lease);
  ++generation_;
  return lease;
}

std::optional<ProtectedReadSessions::Entry>
ProtectedReadSessions::entry(const std::string& cardID, const std::optional<std::string>& revision,
                             bool isActive, bool windowAvailable) const {
  const auto found = entries_.find(cardID);
  // The stored entry is checked against itself, so the id and ticket comparisons hold and the
  // revision, the two flags and the gate decide.
  if (found == entries_.end() || !isValid(found->second, revision, isActive, windowAvailable))
    return std::nullopt;
  return found->second;
}

bool ProtectedReadSessions::isValid(const Entry& lease, const std::optional<std::string>& revision,
                                    bool isActive, bool windowAvailable) const {
  if (!isActive || !windowAvailable)
    return false;
  const auto found = entries_.find(lease.cardID);
  if (found == entries_.end())
    return false;
  const Entry& stored = found->second;
  // The lookup goes by card, so a copy of a replaced lease meets its successor here and fails on
  // the lease id.
  if (stored.cardID != lease.cardID || stored.leaseID != lease.leaseID)
    return false;
  if (!revision || *revision != stored.revision)
    return false;
  if (stored.ticket != lease.ticket)
    return false;
  return gate_->accepts(lease.ticket);
}

bool ProtectedReadSessions::acceptCommittedRevision(const Entry& lease,
                                                    const std::string& revision) {
  const auto found = entries_.find(lease.cardID);
  if (found == entries_.end())
    return false;
  Entry& stored = found->second;
  // The copy must carry the stored revision. With r1 stored, a copy at r1 can move it to r2, but
  // presenting that same copy again for r3 fails, since r1 is no longer r2; a second save needs a
  // newly fetched entry.
  if (stored.leaseID != lease.leaseID || stored.revision != lease.revision ||
      stored.ticket != lease.ticket || !gate_->accepts(stored.ticket))
    return false;
  // Same id, key cell and ticket: copies taken before keep their key.
  stored.revision = revision;
  ++generation_;
  return true;
}

std::vector<ProtectedReadSessions::Revoked> ProtectedReadSessions::takePending() {
  std::vector<Revoked> revoked = std::move(pending_);
  // A moved-from vector has unspecified contents; clearing it keeps a revocation from being handed
  // out twice.
  pending_.clear();
  return revoked;
}

std::vector<ProtectedReadSessions::Revoked>
ProtectedReadSessions::endWhere(const std::function<bool(const Entry&)>& ended) {
  std::vector<Revoked> revoked = takePending();
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!ended(it->second)) {
      ++it;
      continue;
    }
    // The ids are copied out before the erase destroys the entry.
    revoked.push_back(Revoked{it->second.cardID, it->second.leaseID});
    it->second.key.wipe();
    // Erasing invalidates this iterator, so the walk goes on from the one that erase returns.
    it = entries_.erase(it);
    ++generation_;
  }
  return revoked;
}

std::vector<ProtectedReadSessions::Revoked>
ProtectedReadSessions::invalidate(const std::string& cardID) {
  std::vector<Revoked> revoked;
  // Takes only this card's queued revocations; those of other cards stay for a later call.
  std::erase_if(pending_, [&](const Revoked& lease) {
    if (lease.cardID != cardID)
      return false;
    revoked.push_back(lease);
    return true;
  });
  if (const auto found = entries_.find(cardID); found != entries_.end()) {
    revoked.push_back(Revoked{cardID, found->second.leaseID});
    found->second.key.wipe();
    entries_.erase(found);
    ++generation_;
  }
  return revoked;
}

std::vector<ProtectedReadSessions::Revoked>
ProtectedReadSessions::invalidateLease(const Entry& lease) {
  // `lease` may be the stored entry itself, which the walk erases.
  const std::string leaseID = lease.leaseID;
  return endWhere([&leaseID](const Entry& stored) { return stored.leaseID == leaseID; });
}

std::vector<ProtectedReadSessions::Revoked> ProtectedReadSessions::invalidateAll() {
  return endWhere([](const Entry&) { return true; });
}

std::vector<ProtectedReadSessions::Revoked> ProtectedReadSessions::expire() {
  return endWhere([this](const Entry& lease) { return !gate_->accepts(lease.ticket); });
}

std::vector<ProtectedReadSessions::Revoked>
ProtectedReadSessions::invalidateChanged(const RevisionLookup& currentRevision) {
  return endWhere([&](const Entry& lease) {
    // The lookup runs in the middle of the walk over the map, so it must not end or grant leases
    // itself.
    const std::optional<std::string> revision = currentRevision(lease.cardID);
    return !revision || *revision != lease.revision;
  });
}

std::optional<double> ProtectedReadSessions::nextExpiryDelay() const {
  if (!pending_.empty())
    return 0.0;
  if (entries_.empty())
    return std::nullopt;
  std::optional<double> soonest;
  for (const auto& [cardID, lease] : entries_) {
    // With 120, 45 and 300 seconds left, the result goes from 120 to 45 and stays there.
    const double remaining = gate_->remainingLifetime(lease.ticket);
    if (!soonest || remaining < *soonest)
      soonest = remaining;
  }
  return soonest;
}

bool ProtectedReadSessions::hasActiveSessions() const {
  // Can be false while leases are stored, when the gate accepts none of their tickets.
  return std::any_of(entries_.begin(), entries_.end(),
                     [this](const auto& stored) { return gate_->accepts(stored.second.ticket); });
}

ProtectedReadSessions::BatchRequest
ProtectedReadSessions::batchRequest(std::vector<BatchCard> cards) const {
  sortByCardID(cards);
  // This ticket runs from the request, not from the authentication, so its 120 seconds also cover
  // the time the user takes to answer the prompt.
  return BatchRequest{std::move(cards), gate_->ticket(kBatchLifetime)};
}

void ProtectedReadSessions::requireTicket(const AccessGate::Ticket& ticket) const {
  if (!gate_->accepts(ticket))
    throw BatchFailure();
}

std::vector<ProtectedReadSessions::BatchCard> ProtectedReadSessions::validateBatch(
    const std::vector<BatchCard>& expected, const AccessGate::Ticket& ticket,
    const std::function<std::vector<BatchCard>()>& currentCards,
    const std::function<bool()>& isActive, const std::function<bool()>& windowAvailable) const {
  if (!isActive() || !windowAvailable())
    throw BatchFailure();
  requireTicket(ticket);
  // The request is sorted, so equal ids sit side by side.
  const auto duplicate = std::adjacent_find(
      expected.begin(), expected.end(),
      [](const BatchCard& a, const BatchCard& b) { return a.cardID == b.cardID; });
  if (duplicate != expected.end())
    throw BatchFailure();
  // Read anew on every call, since the cards may have changed during the authentication, the reads
  // or the responses.
  std::vector<BatchCard> current = currentCards();
  sortByCardID(current);
  const auto matches = [](const BatchCard& was, const BatchCard& now) {
    // A frozen revision of "" matches a current "r1", while a frozen "r1" against "r2" fails, as
    // does a changed request generation.
    return was.cardID == now.cardID && was.requestGeneration == now.requestGeneration &&
           (was.revision.empty() || was.revision == now.revision);
  };
  // Passing both end iterators makes lists of different length unequal, so an added or removed
  // card also fails the batch.
  if (!std::equal(expected.begin(), expected.end(), current.begin(), current.end(), matches))
    throw BatchFailure();
  return current;
}

void ProtectedReadSessions::chooseBatchLeases(const std::vector<BatchCard>& cards,
                                              const SecretBytes& key, BatchLeases& chosen) const {
  chosen.leases.reserve(cards.size());
  chosen.fresh.reserve(cards.size());
  for (const BatchCard& card : cards) {
    const auto found = entries_.find(card.cardID);
    if (found != entries_.end() && found->second.revision == card.revision &&
        gate_->accepts(found->second.ticket)) {
      // A reused lease keeps its old deadline, so the leases of one batch can run out at different
      // times.
      chosen.leases.push_back(found->second);
      chosen.fresh.push_back(false);
      continue;
    }
    // Each lease needs its own clone: with a shared cell, ending one card's lease would wipe the
    // key of all the others.
    chosen.leases.push_back(makeLease(card.cardID, card.revision, key.clone()));
    chosen.fresh.push_back(true);
  }
}

void ProtectedReadSessions::commitBatch(BatchLeases& chosen) {
  for (const Entry& lease : chosen.leases) {
    const auto found = entries_.find(lease.cardID);
    // A reused lease has the stored id and skips this; wiping its key here would break the lease
    // just chosen.
    if (found != entries_.end() && found->second.leaseID != lease.leaseID) {
      pending_.push_back(Revoked{found->second.cardID, found->second.leaseID});
      found->second.key.wipe();
    }
    entries_.insert_or_assign(lease.cardID, lease);
  }
  ++generation_;
  // The table now shares these key cells, so the destructor of `chosen` must leave them alone.
  chosen.committed = true;
}

ProtectedReadSessions::BatchLeases::~BatchLeases() {
  if (committed)
    return;
  for (std::size_t i = 0; i < leases.size(); ++i)
    if (fresh[i])
      leases[i].key.wipe();
}

} // namespace zindle
