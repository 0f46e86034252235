// AccessGate is the one authority on whether a time-limited permission to touch
// protected content is still good. Every such permission carries a Ticket issued by
// the application's one gate: the gate's generation at issue and a deadline on the
// gate's clock, the system uptime. A ticket is good while the gate has not been
// revoked since and the clock is still before the deadline; revoking (which only the
// lock does) kills every outstanding ticket at once. Validity is asked at the moment
// of use, never remembered. Main thread only.
#pragma once

#include "platform/clock.h"

#include <cstdint>
#include <functional>

namespace zindle {

class AccessGate {
public:
  // Seconds on a monotonic clock.
  using Now = std::function<double()>;

  struct Ticket {
    std::uint64_t generation = 0;
    double deadline = 0;
    friend bool operator==(const Ticket&, const Ticket&) = default;
  };

  static constexpr double kDefaultLifetime = 120;

  // The gate on the uptime of `clock`, which must outlive it.
  explicit AccessGate(const Clock& clock);
  // `generation` other than 0 only for tests of the wrap-around.
  explicit AccessGate(Now now, std::uint64_t generation = 0);

  // Reads the generation, then asks the clock once. No bound is put on `lifetime`.
  Ticket ticket(double lifetime = kDefaultLifetime) const;
  // The generations agree (the clock is not asked otherwise) and now < deadline.
  bool accepts(const Ticket& ticket) const;
  // Seconds left, never negative; 0 for a ticket of another generation and for a
  // clock or deadline that is not a number.
  double remainingLifetime(const Ticket& ticket) const;
  // Wraps to 0 after the largest value.
  void revoke() { ++generation_; }

  std::uint64_t generation() const { return generation_; }

private:
  Now now_;
  std::uint64_t generation_;
};

} // namespace zindle
