/*
 * Joins the boot clock's seconds and nanoseconds into one fractional count: 2 s and 500000000 ns
 * give 2.5.
 */
#include "platform/linux/system_clock.h"

#include <ctime>

namespace zindle {

Duration SystemClock::uptime() const {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return Duration(static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9);
}

WallTime SystemClock::now() const {
  return std::chrono::system_clock::now();
}

} // namespace zindle
