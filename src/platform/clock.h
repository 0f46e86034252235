// Clock tells the time twice over: the system uptime, which only moves forward and
// keeps counting while the computer sleeps, for tickets, leases and expiries; and
// the wall clock for what the user sees and for times stored as dates.
#pragma once

#include <chrono>

namespace zindle {

// Seconds, fractional, as intervals and uptimes are given.
using Duration = std::chrono::duration<double>;
using WallTime = std::chrono::system_clock::time_point;

class Clock {
public:
  virtual ~Clock() = default;

  virtual Duration uptime() const = 0;
  virtual WallTime now() const = 0;
};

// A wall-clock time as seconds since 1970, the form dates are compared and stored in.
inline double epochSeconds(WallTime time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

} // namespace zindle
