/*
 * Three of the questions an editor asks go through `check`, which sorts the lease into usable,
 * held back or wiped, and they succeed only on usable. `remaining` looks at the ticket alone, so
 * it can end the lease without knowing the card's revision.
 */
#include "protection/edit_session.h"

#include "base/uuid.h"

namespace zindle {

// The ticket comes from the member `gate_`, since the parameter is already moved from; this needs
// `gate_` declared before `ticket_`.
ProtectedEditSession::ProtectedEditSession(std::string cardID, std::string revision,
                                           const SecretBytes& key, std::shared_ptr<AccessGate> gate)
    : cardID_(std::move(cardID)), leaseID_(makeUuid()), revision_(std::move(revision)),
      gate_(std::move(gate)), ticket_(gate_->ticket(kLifetime)), key_(key.clone()) {}

double ProtectedEditSession::remaining() {
  if (!holdsKey())
    return 0;
  const double left = gate_->remainingLifetime(ticket_);
  if (left == 0)
    key_.wipe();
  return left;
}

ProtectedEditSession::Standing
ProtectedEditSession::check(const std::optional<std::string>& revision, bool isActive,
                            bool windowAvailable) {
  const bool good = holdsKey() && revision && *revision == revision_ && gate_->accepts(ticket_);
  if (!good) {
    key_.wipe();
    return Standing::wiped;
  }
  // Being in the background costs only this answer: the key stays, and the same session is usable
  // again on return if its ticket still holds.
  return isActive && windowAvailable ? Standing::usable : Standing::heldBack;
}

bool ProtectedEditSession::isValid(const std::optional<std::string>& revision, bool isActive,
                                   bool windowAvailable) {
  return check(revision, isActive, windowAvailable) == Standing::usable;
}

const SecretBytes* ProtectedEditSession::authorizedKey(const std::optional<std::string>& revision,
                                                       bool isActive, bool windowAvailable) {
  if (check(revision, isActive, windowAvailable) != Standing::usable)
    return nullptr;
  return &key_;
}

bool ProtectedEditSession::extend(const std::optional<std::string>& revision, bool isActive,
                                  bool windowAvailable) {
  if (check(revision, isActive, windowAvailable) != Standing::usable)
    return false;
  // With 100 s left, the new ticket gives 300 s, not 400.
  ticket_ = gate_->ticket(kLifetime);
  return true;
}

} // namespace zindle
