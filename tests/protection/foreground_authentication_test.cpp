// The state machine of one authentication and key read: what each event does in
// each phase, and what `advance` answers.
#include "protection/foreground_authentication.h"

#include "base/secret_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace zindle::foreground_authentication_test {
namespace {

using Flow = ForegroundAuthentication<SecretBytes>;
using Kind = Flow::Step::Kind;

// The text of the failure that the flow makes for itself, through the callback given in `flow()`.
// It tells a finish caused by a dead ticket or a missing panel from one that carries an event's
// own error.
constexpr const char* kInvalidated = "invalidated";

// Builds an equal key on each call, so one can be handed to a flow and another compared with what
// comes out.
SecretBytes key() {
  return SecretBytes::fromString("key-32-bytes-long-enough-for-us!");
}

Failure error(const char* text) {
  return Failure("test", 1, text);
}

// The gate's time source captures `this` and reads `now` through it. A copied or moved Fixture
// would leave the gate reading the old object's time, so it has to stay where it was made.
struct Fixture {
  double now = 100;
  std::shared_ptr<AccessGate> gate = std::make_shared<AccessGate>([this] { return now; });

  std::unique_ptr<Flow> flow() {
    // Flows of one fixture share its gate, so revoking the gate or moving `now` reaches each of
    // them.
    return std::make_unique<Flow>(gate, [] { return error(kInvalidated); });
  }

  // A flow brought to `phase` the way the owner would.
  std::unique_ptr<Flow> inPhase(const std::string& phase) {
    // Walks the one successful path, evaluating, readyToRead, reading, ready(key), and returns as
    // soon as the wanted phase is reached. The two side exits are taken first. A name that matches
    // nothing falls through to ready(key), so a new phase needs a branch here.
    auto f = flow();
    if (phase == "evaluating")
      return f;
    if (phase == "ready(error)") {
      f->evaluated(error("denied"));
      return f;
    }
    if (phase == "finished") {
      // Cancelling returns the finish step at once. It is dropped here, which leaves a flow that
      // has already given its only result.
      f->cancel(error("cancelled"));
      return f;
    }
    f->evaluated(std::nullopt);
    if (phase == "readyToRead")
      return f;
    // This call is what moves the flow from readyToRead to reading. It needs both flags true,
    // since an inactive application would get a request for focus instead.
    EXPECT_EQ(f->advance(true, true).kind, Kind::readKey);
    if (phase == "reading")
      return f;
    f->receivedKey(key()); // ready(key)
    return f;
  }
};

// The phase a flow is in, found by asking it (which moves it on).
std::string phaseOf(Flow& flow) {
  // The first answer settles readyToRead and both ready phases. Evaluating, reading and finished
  // all answer `wait` here and are told apart below by the events they react to.
  Flow::Step step = flow.advance(true, true);
  if (step.kind == Kind::readKey)
    return "readyToRead";
  if (step.kind == Kind::finish) {
    if (std::holds_alternative<SecretBytes>(*step.result))
      return "ready(key)";
    return "ready(" + std::get<Failure>(*step.result).description() + ")";
  }
  // A success moves only an evaluating flow, which then asks for the key. Reading and finished
  // ignore it and go on waiting.
  flow.evaluated(std::nullopt);
  if (flow.advance(true, true).kind == Kind::readKey)
    return "evaluating";
  // Of the two phases left, only reading takes a key, so a finish means it was reading and another
  // wait means it was finished.
  flow.receivedKey(key());
  return flow.advance(true, true).kind == Kind::finish ? "reading" : "finished";
}

TEST(ForegroundAuthentication, EventsMoveOnlyTheirOwnPhase) {
  struct Case {
    std::string from;
    std::string event;
    std::string to;
  };
  // An event outside its phase changes nothing. A late failure does not stop a read under way, and
  // the first outcome stands: "ready(error)" keeps "denied" even when a success or a key follows.
  const Case cases[] = {
      {"evaluating", "success", "readyToRead"},
      {"evaluating", "failure", "ready(denied)"},
      {"evaluating", "key", "evaluating"},
      {"readyToRead", "success", "readyToRead"},
      {"readyToRead", "failure", "readyToRead"},
      {"readyToRead", "key", "readyToRead"},
      {"reading", "success", "reading"},
      {"reading", "failure", "reading"},
      {"reading", "key", "ready(key)"},
      {"reading", "read error", "ready(unreadable)"},
      {"ready(key)", "failure", "ready(key)"},
      {"ready(key)", "read error", "ready(key)"},
      {"ready(error)", "success", "ready(denied)"},
      {"ready(error)", "key", "ready(denied)"},
      {"finished", "success", "finished"},
      {"finished", "key", "finished"},
  };
  Fixture fixture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " + " + c.event);
    auto flow = fixture.inPhase(c.from);
    // The last branch takes every name not listed above it as a read error, so a new event in the
    // table needs a branch of its own.
    if (c.event == "success")
      flow->evaluated(std::nullopt);
    else if (c.event == "failure")
      flow->evaluated(error("denied"));
    else if (c.event == "key")
      flow->receivedKey(key());
    else
      flow->receivedKey(error("unreadable"));
    EXPECT_EQ(phaseOf(*flow), c.to);
  }
}

TEST(ForegroundAuthentication, AdvanceWhileInactiveOrWithoutThePanel) {
  struct Case {
    std::string phase;
    bool active, window;
    Kind kind;
    std::string result; // of a finish
  };
  // A missing panel ends any flow that has not finished, whether active or not. While inactive,
  // only readyToRead and ready(key) ask for focus, having a step to take once in front; evaluating
  // and reading wait for an event, and an error waits quietly for the user to return.
  const Case cases[] = {
      {"evaluating", false, true, Kind::wait, ""},
      {"evaluating", true, true, Kind::wait, ""},
      {"evaluating", false, false, Kind::finish, kInvalidated},
      {"evaluating", true, false, Kind::finish, kInvalidated},
      {"readyToRead", false, true, Kind::restoreFocus, ""},
      {"readyToRead", true, true, Kind::readKey, ""},
      {"reading", false, true, Kind::wait, ""},
      {"reading", true, true, Kind::wait, ""},
      {"reading", false, false, Kind::finish, kInvalidated},
      {"ready(key)", false, true, Kind::restoreFocus, ""},
      {"ready(key)", true, true, Kind::finish, "key"},
      {"ready(error)", false, true, Kind::wait, ""},
      {"ready(error)", true, true, Kind::finish, "denied"},
      {"ready(error)", false, false, Kind::finish, kInvalidated},
      {"finished", true, true, Kind::wait, ""},
      {"finished", false, false, Kind::wait, ""},
  };
  Fixture fixture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase + (c.active ? " active" : " inactive") +
                 (c.window ? " with panel" : " without panel"));
    auto flow = fixture.inPhase(c.phase);
    Flow::Step step = flow->advance(c.active, c.window);
    EXPECT_EQ(step.kind, c.kind);
    if (c.kind != Kind::finish) {
      EXPECT_FALSE(step.result);
      continue;
    }
    // Stops the test here if there is no result, since the lines below dereference it.
    ASSERT_TRUE(step.result);
    if (c.result == "key")
      EXPECT_TRUE(std::get<SecretBytes>(*step.result) == key());
    else
      EXPECT_EQ(std::get<Failure>(*step.result).description(), c.result);
    EXPECT_EQ(flow->advance(true, true).kind, Kind::wait) << "finish comes once";
  }
}

// One flow gets two focus requests in all, one in readyToRead and one in ready(key). Asking in the
// first phase must not use up the request of the second.
TEST(ForegroundAuthentication, FocusIsAskedForOncePerWaitingPhase) {
  Fixture fixture;
  auto flow = fixture.flow();
  flow->evaluated(std::nullopt);
  EXPECT_EQ(flow->advance(false, true).kind, Kind::restoreFocus);
  EXPECT_EQ(flow->advance(false, true).kind, Kind::wait);
  EXPECT_EQ(flow->advance(true, true).kind, Kind::readKey);
  EXPECT_EQ(flow->advance(false, true).kind, Kind::wait) << "reading asks for nothing";

  // The key arriving while inactive asks once more, and is delivered only when
  // active.
  flow->receivedKey(key());
  EXPECT_EQ(flow->advance(false, true).kind, Kind::restoreFocus);
  EXPECT_EQ(flow->advance(false, true).kind, Kind::wait);
  EXPECT_EQ(flow->advance(true, true).kind, Kind::finish);
}

TEST(ForegroundAuthentication, ADeadTicketCancelsInEveryPhaseEvenInactive) {
  // Asked while inactive, where these phases would otherwise answer `wait` or `restoreFocus`. The
  // dead ticket has to be looked at before the focus, and in ready(key) it replaces a key that has
  // already arrived.
  for (const char* phase : {"evaluating", "readyToRead", "reading", "ready(key)"}) {
    SCOPED_TRACE(phase);
    Fixture fixture;
    auto flow = fixture.inPhase(phase);
    fixture.gate->revoke();
    Flow::Step step = flow->advance(false, true);
    ASSERT_EQ(step.kind, Kind::finish);
    EXPECT_EQ(std::get<Failure>(*step.result).description(), kInvalidated);
  }

  // Running out of time while the key is read: the key that comes after is ignored.
  Fixture fixture;
  auto flow = fixture.inPhase("reading");
  // The flow began at 100 and its ticket lasts 120 s. At 219.999 it still waits; at 220 it
  // finishes, so the deadline itself already counts as too late.
  fixture.now += 119.999;
  EXPECT_EQ(flow->advance(true, true).kind, Kind::wait);
  fixture.now += 0.001;
  EXPECT_EQ(flow->advance(true, true).kind, Kind::finish);
  // The keychain may answer after the flow has ended. The wait that follows shows that the late
  // key brings no second result.
  flow->receivedKey(key());
  EXPECT_EQ(flow->advance(true, true).kind, Kind::wait);
}

TEST(ForegroundAuthentication, CancelFinishesOnceAndNeverAfterAFinish) {
  Fixture fixture;
  auto flow = fixture.flow();
  // `cancel` hands back the finish itself, so the owner need not call `advance` to learn the
  // outcome.
  Flow::Step first = flow->cancel(error("locked"));
  ASSERT_EQ(first.kind, Kind::finish);
  EXPECT_EQ(std::get<Failure>(*first.result).description(), "locked");
  EXPECT_EQ(flow->cancel(error("again")).kind, Kind::wait);

  // Once the key has been delivered, a cancel answers `wait`, so the owner cannot be told of both
  // a key and a failure for one request.
  auto delivered = fixture.inPhase("ready(key)");
  ASSERT_EQ(delivered->advance(true, true).kind, Kind::finish);
  EXPECT_EQ(delivered->cancel(error("late")).kind, Kind::wait);
}

} // namespace
} // namespace zindle::foreground_authentication_test
