// ProtectedEditSession is the key lease of one open protected-card editor. The
// editor never holds the protection key itself: it asks its session each time it
// needs the key or wants to know whether it may go on, and the session answers only
// while the lease is good (it holds the key, the card is still at the revision the
// editor opened with, and the gate accepts the ticket) and the application is in
// front with its panel available. A session that finds its lease no longer good
// wipes the key at once and for good. It keeps a copy of the key of its own, so
// ending the read lease it was opened from leaves it alone. Main thread only.
#pragma once

#include "base/secret_bytes.h"
#include "protection/access_gate.h"

#include <memory>
#include <optional>
#include <string>

namespace zindle {

class ProtectedEditSession {
public:
  static constexpr double kLifetime = 300;

  ProtectedEditSession(std::string cardID, std::string revision, const SecretBytes& key,
                       std::shared_ptr<AccessGate> gate);
  ProtectedEditSession(const ProtectedEditSession&) = delete;
  ProtectedEditSession& operator=(const ProtectedEditSession&) = delete;

  const std::string& cardID() const { return cardID_; }
  const std::string& leaseID() const { return leaseID_; }
  const std::string& revision() const { return revision_; }
  const AccessGate::Ticket& ticket() const { return ticket_; }
  bool holdsKey() const { return !key_.empty(); }

  // Seconds left; 0 once the key is gone. Reaching 0 wipes the key.
  double remaining();
  void invalidate() { key_.wipe(); }

  // `revision` is the card's current protected revision (none when the card is gone
  // or ordinary); `windowAvailable` whether the panel is shown and not miniaturized
  // and the application not hidden.
  bool isValid(const std::optional<std::string>& revision, bool isActive, bool windowAvailable);
  // The key, lent for the caller's synchronous use only: never keep the pointer.
  const SecretBytes* authorizedKey(const std::optional<std::string>& revision, bool isActive,
                                   bool windowAvailable);
  // A full lifetime from now, not added to what is left.
  bool extend(const std::optional<std::string>& revision, bool isActive, bool windowAvailable);

private:
  enum class Standing { usable, heldBack, wiped };
  Standing check(const std::optional<std::string>& revision, bool isActive, bool windowAvailable);

  std::string cardID_;
  std::string leaseID_;
  std::string revision_;
  std::shared_ptr<AccessGate> gate_;
  AccessGate::Ticket ticket_;
  SecretBytes key_;
};

} // namespace zindle
