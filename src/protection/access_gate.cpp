/*
 * Tickets are judged by generation first and by the clock second, so a revocation ends those
 * outstanding whatever time they had left.
 */
#include "protection/access_gate.h"

#include <cmath>

namespace zindle {

AccessGate::AccessGate(const Clock& clock)
    : AccessGate([&clock] { return clock.uptime().count(); }) {}

AccessGate::AccessGate(Now now, std::uint64_t generation)
    : now_(std::move(now)), generation_(generation) {}

AccessGate::Ticket AccessGate::ticket(double lifetime) const {
  const std::uint64_t generation = generation_;
  return Ticket{generation, now_() + lifetime};
}

bool AccessGate::accepts(const Ticket& ticket) const {
  if (ticket.generation != generation_)
    return false;
  // The deadline itself is already too late: a ticket issued at 10 with a lifetime of 120 is
  // refused at 130.
  return now_() < ticket.deadline;
}

double AccessGate::remainingLifetime(const Ticket& ticket) const {
  if (ticket.generation != generation_)
    return 0;
  const double remaining = ticket.deadline - now_();
  // A NaN fails the comparison and so gives 0 as well.
  return remaining >= 0 ? remaining : 0;
}

} // namespace zindle
