// A clock that moves only when the test moves it; uptime and wall time move together.
#pragma once

#include "platform/clock.h"

namespace zindle::test {

class FakeClock : public Clock {
public:
  ~FakeClock() override;
  Duration uptime() const override { return uptime_; }
  WallTime now() const override { return wall_; }

  void advance(Duration by) {
    uptime_ += by;
    wall_ += std::chrono::duration_cast<WallTime::duration>(by);
  }
  void setUptime(Duration uptime) { advance(uptime - uptime_); }
  void setNow(WallTime now) { wall_ = now; }

private:
  Duration uptime_{1000.0};
  WallTime wall_{std::chrono::seconds(1'700'000'000)};
};

} // namespace zindle::test
