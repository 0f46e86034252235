// Tickets of the access gate against an injected clock.
#include "protection/access_gate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zindle::access_gate_test {
namespace {

struct TestClock {
  double now = 500;
  int asked = 0;
  AccessGate::Now reader() {
    return [this] {
      ++asked;
      return now;
    };
  }
};

TEST(AccessGate, TicketsLiveUntilJustBeforeTheirDeadline) {
  struct Case {
    const char* name;
    double lifetime, after;
    bool accepted;
    double remaining;
  };
  const Case cases[] = {
      {"fresh", 120, 0, true, 120},
      {"just before the deadline", 120, 119.5, true, 0.5},
      {"at the deadline", 120, 120, false, 0},
      {"past it", 120, 300, false, 0},
      {"lifetime 0", 0, 0, false, 0},
      {"negative lifetime", -1, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestClock clock;
    AccessGate gate(clock.reader());
    const AccessGate::Ticket ticket = gate.ticket(c.lifetime);
    EXPECT_EQ(ticket, (AccessGate::Ticket{0, 500 + c.lifetime}));
    clock.now += c.after;
    EXPECT_EQ(gate.accepts(ticket), c.accepted);
    EXPECT_DOUBLE_EQ(gate.remainingLifetime(ticket), c.remaining);
  }
}

TEST(AccessGate, RevokingKillsEveryEarlierTicketAndNoLaterOne) {
  TestClock clock;
  AccessGate gate(clock.reader());
  const AccessGate::Ticket before = gate.ticket(300);
  const AccessGate::Ticket sameTime = gate.ticket(300);
  EXPECT_EQ(before, sameTime);

  gate.revoke();
  const int asked = clock.asked;
  EXPECT_FALSE(gate.accepts(before)) << "its deadline is still ahead";
  EXPECT_EQ(gate.remainingLifetime(before), 0);
  EXPECT_EQ(clock.asked, asked) << "another generation needs no clock";

  const AccessGate::Ticket after = gate.ticket();
  EXPECT_EQ(after.generation, 1u);
  EXPECT_TRUE(gate.accepts(after));
  clock.now += 119.999;
  EXPECT_TRUE(gate.accepts(after));
  clock.now += 0.001;
  EXPECT_FALSE(gate.accepts(after));
}

TEST(AccessGate, AClockThatStandsStillKeepsTicketsUntilARevoke) {
  TestClock clock;
  AccessGate gate(clock.reader());
  const AccessGate::Ticket ticket = gate.ticket(1);
  for (int i = 0; i < 1000; ++i)
    ASSERT_TRUE(gate.accepts(ticket));
  EXPECT_EQ(gate.remainingLifetime(ticket), 1);
  gate.revoke();
  EXPECT_FALSE(gate.accepts(ticket));
}

TEST(AccessGate, NotANumberIsNeverAcceptedAndHasNothingLeft) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  TestClock clock;
  AccessGate gate(clock.reader());
  const AccessGate::Ticket nanLifetime = gate.ticket(nan);
  EXPECT_FALSE(gate.accepts(nanLifetime));
  EXPECT_EQ(gate.remainingLifetime(nanLifetime), 0);

  const AccessGate::Ticket good = gate.ticket();
  clock.now = nan;
  EXPECT_FALSE(gate.accepts(good));
  EXPECT_EQ(gate.remainingLifetime(good), 0);
}

TEST(AccessGate, TheGenerationWrapsToZero) {
  TestClock clock;
  AccessGate gate(clock.reader(), std::numeric_limits<std::uint64_t>::max());
  const AccessGate::Ticket last = gate.ticket();
  EXPECT_TRUE(gate.accepts(last));
  gate.revoke();
  EXPECT_EQ(gate.generation(), 0u);
  EXPECT_FALSE(gate.accepts(last));
  EXPECT_TRUE(gate.accepts(gate.ticket()));
}

} // namespace
} // namespace zindle::access_gate_test
