// The system clocks: uptime from CLOCK_BOOTTIME, which keeps counting through
// suspend so a lease cannot outlive its time by the computer sleeping, and the wall
// clock.
#pragma once

#include "platform/clock.h"

namespace zindle {

class SystemClock final : public Clock {
public:
  Duration uptime() const override;
  WallTime now() const override;
};

} // namespace zindle
