// ProtectedReadSessions is the table of read leases: at most one per protected card,
// each good for 300 seconds after an authentication, bound to the card's protected
// revision and to a ticket of the application's gate. It hands out new leases or
// reuses the current one, grants leases for every protected card at once (all or
// nothing), tells whether a lease a feature presents may still be used, and returns
// the leases it ended so that the controller can withdraw what they revealed. It
// reads no storage, shows nothing and starts no timer. Main thread only.
//
// A lease's key lives in one wipeable cell that the table and every copy of the
// lease's Entry share: whatever ends the lease wipes the cell, so a copy a feature
// kept in a callback finds no key afterwards.
#pragma once

#include "base/failure.h"
#include "base/secret_bytes.h"
#include "protection/access_gate.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace zindle {

inline constexpr const char* kBatchChangedOrLockedText =
    "카드가 변경되거나 잠겨 전체 잠금 해제를 취소했어요. 다시 시도해주세요.";

class ProtectedReadSessions {
public:
  static constexpr double kLifetime = 300;
  static constexpr double kBatchLifetime = 120;

  // The protection key of one lease, shared by every copy of its Entry.
  class LeaseKey {
  public:
    LeaseKey() = default;
    // The key while the lease lasts; null once the lease ended. Lent for the
    // caller's synchronous use: never keep the pointer or a copy of the bytes.
    const SecretBytes* get() const { return cell_ && !cell_->empty() ? cell_.get() : nullptr; }

  private:
    friend class ProtectedReadSessions;
    explicit LeaseKey(SecretBytes key) : cell_(std::make_shared<SecretBytes>(std::move(key))) {}
    void wipe() const {
      if (cell_)
        cell_->wipe();
    }

    std::shared_ptr<SecretBytes> cell_;
  };

  struct Entry {
    std::string cardID;
    std::string revision; // opaque, compared for equality only
    std::string leaseID;  // an upper-case UUID
    LeaseKey key;
    AccessGate::Ticket ticket;
  };

  // One lease whose revealed content must be withdrawn.
  struct Revoked {
    std::string cardID;
    std::string leaseID;
    friend bool operator==(const Revoked&, const Revoked&) = default;
  };

  // One card of a request to reveal every protected card. `revision` is empty when
  // the card has no protected revision.
  struct BatchCard {
    std::string cardID;
    std::string revision;
    std::uint64_t requestGeneration = 0;
    friend bool operator==(const BatchCard&, const BatchCard&) = default;
  };

  // The protected cards as they were when the user asked to reveal them all, sorted
  // by id, with the ticket that the whole batch must finish within.
  struct BatchRequest {
    std::vector<BatchCard> cards;
    AccessGate::Ticket ticket;
  };

  class BatchFailure : public Failure {
  public:
    enum class Reason { changedOrLocked };
    explicit BatchFailure(Reason reason = Reason::changedOrLocked)
        : Failure("ProtectedReadSessions.BatchFailure", static_cast<long>(reason),
                  kBatchChangedOrLockedText),
          reason_(reason) {}
    Reason reason() const { return reason_; }

  private:
    Reason reason_;
  };

  using RevisionLookup = std::function<std::optional<std::string>(const std::string& cardID)>;

  explicit ProtectedReadSessions(std::shared_ptr<AccessGate> gate);
  // Ending the table ends every lease it holds.
  ~ProtectedReadSessions();
  ProtectedReadSessions(const ProtectedReadSessions&) = delete;
  ProtectedReadSessions& operator=(const ProtectedReadSessions&) = delete;

  // The lease to use after an authentication. A stored lease of the same revision
  // that the gate still accepts is returned as it is (never extended; `key` is then
  // dropped); any other stored lease is replaced and queued for revocation.
  Entry grant(const std::string& cardID, const std::string& revision, SecretBytes key);

  // The stored lease of the card when it is valid with these arguments.
  std::optional<Entry> entry(const std::string& cardID, const std::optional<std::string>& revision,
                             bool isActive, bool windowAvailable) const;

  // Whether a presented lease may still be used. `revision` is the card's current
  // protected revision (none when the card is gone or no longer protected); it is
  // compared with the stored lease, so a copy taken before
  // acceptCommittedRevision stays good with the new revision.
  bool isValid(const Entry& lease, const std::optional<std::string>& revision, bool isActive,
               bool windowAvailable) const;

  double remaining(const Entry& lease) const { return gate_->remainingLifetime(lease.ticket); }

  // After a save under a still-good lease: moves the stored lease to `revision`,
  // keeping its id, key and deadline.
  bool acceptCommittedRevision(const Entry& lease, const std::string& revision);

  // The operations that end leases. Each returns the pending revocations first and
  // wipes the key of every lease it ends.
  std::vector<Revoked> invalidate(const std::string& cardID);
  // Ends `lease` when the table still holds it, and no newer lease of its card.
  std::vector<Revoked> invalidateLease(const Entry& lease);
  std::vector<Revoked> invalidateAll();
  std::vector<Revoked> expire();
  std::vector<Revoked> invalidateChanged(const RevisionLookup& currentRevision);

  // Seconds until the next lease must be ended: 0 while revocations are pending,
  // none when no lease is stored.
  std::optional<double> nextExpiryDelay() const;
  bool hasActiveSessions() const;

  BatchRequest batchRequest(std::vector<BatchCard> cards) const;

  // Grants a lease for every card of `request` or none: the state is checked before
  // the reads, after them and after the responses, the request's ticket before each
  // read, and nothing in the table changes before all of that passed. `read` gives a
  // card's content from its id; `response` turns that content and the card's lease
  // into one response. Their errors, and BatchFailure, propagate; the responses come
  // back in request order. New leases each hold their own copy of `key`.
  template <typename Read, typename Respond>
  auto grantBatch(const BatchRequest& request, const SecretBytes& key,
                  const std::function<std::vector<BatchCard>()>& currentCards,
                  const std::function<bool()>& isActive,
                  const std::function<bool()>& windowAvailable, Read&& read, Respond&& response)
      -> std::vector<std::invoke_result_t<Respond&, std::invoke_result_t<Read&, const std::string&>,
                                          const Entry&>>;

  // What the table holds, whatever the gate says; for tests and benchmarks.
  std::size_t size() const { return entries_.size(); }
  const Entry* stored(const std::string& cardID) const {
    const auto found = entries_.find(cardID);
    return found == entries_.end() ? nullptr : &found->second;
  }
  const std::vector<Revoked>& pendingRevocations() const { return pending_; }
  // Moves on with every change of the stored leases (the gate's verdict on them
  // changes with time alone).
  std::uint64_t generation() const { return generation_; }

private:
  // The leases a batch chose. Fresh ones that were never committed die wiped.
  class BatchLeases {
  public:
    BatchLeases() = default;
    BatchLeases(const BatchLeases&) = delete;
    BatchLeases& operator=(const BatchLeases&) = delete;
    ~BatchLeases();

    std::vector<Entry> leases;
    std::vector<bool> fresh;
    bool committed = false;
  };

  // The current cards, sorted, when they still match `expected`: the same ids and
  // request generations, and the same revisions except where `expected` has none (a
  // card not yet sealed when the request was made may be sealed by the very
  // authentication the batch waited for).
  std::vector<BatchCard> validateBatch(const std::vector<BatchCard>& expected,
                                       const AccessGate::Ticket& ticket,
                                       const std::function<std::vector<BatchCard>()>& currentCards,
                                       const std::function<bool()>& isActive,
                                       const std::function<bool()>& windowAvailable) const;
  void requireTicket(const AccessGate::Ticket& ticket) const;
  void chooseBatchLeases(const std::vector<BatchCard>& cards, const SecretBytes& key,
                         BatchLeases& chosen) const;
  void commitBatch(BatchLeases& chosen);
  Entry makeLease(const std::string& cardID, const std::string& revision, SecretBytes key) const;
  std::vector<Revoked> takePending();
  // Removes the matched leases, wiping their keys, after the pending revocations.
  std::vector<Revoked> endWhere(const std::function<bool(const Entry&)>& ended);

  std::shared_ptr<AccessGate> gate_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::vector<Revoked> pending_;
  std::uint64_t generation_ = 0;
};

template <typename Read, typename Respond>
auto ProtectedReadSessions::grantBatch(const BatchRequest& request, const SecretBytes& key,
                                       const std::function<std::vector<BatchCard>()>& currentCards,
                                       const std::function<bool()>& isActive,
                                       const std::function<bool()>& windowAvailable, Read&& read,
                                       Respond&& response)
    -> std::vector<std::invoke_result_t<Respond&, std::invoke_result_t<Read&, const std::string&>,
                                        const Entry&>> {
  using Content = std::invoke_result_t<Read&, const std::string&>;
  using Response = std::invoke_result_t<Respond&, Content, const Entry&>;

  validateBatch(request.cards, request.ticket, currentCards, isActive, windowAvailable);
  std::vector<Content> contents;
  contents.reserve(request.cards.size());
  for (const BatchCard& card : request.cards) {
    requireTicket(request.ticket);
    contents.push_back(read(card.cardID));
  }
  // From here on the cards as they are now, with the revisions that cards frozen
  // without one have gained meanwhile; they must not change again.
  const std::vector<BatchCard> current =
      validateBatch(request.cards, request.ticket, currentCards, isActive, windowAvailable);

  BatchLeases chosen;
  chooseBatchLeases(current, key, chosen);
  std::vector<Response> responses;
  responses.reserve(current.size());
  for (std::size_t i = 0; i < current.size(); ++i)
    responses.push_back(response(std::move(contents[i]), chosen.leases[i]));

  validateBatch(current, request.ticket, currentCards, isActive, windowAvailable);
  for (const Entry& lease : chosen.leases)
    requireTicket(lease.ticket);
  commitBatch(chosen);
  return responses;
}

} // namespace zindle
