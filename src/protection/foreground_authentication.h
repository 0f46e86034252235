// ForegroundAuthentication is the state machine of one user authentication followed
// by one key read. The key is read only after the evaluation succeeded, read and
// delivered only while the application is active and its panel available, and the
// whole exchange dies with its ticket (lock, expiry) or with the panel. It does no
// input or output: its owner feeds it the evaluation and key-read outcomes and, after
// each and whenever the application's state may have changed, asks `advance` for the
// next step and carries it out. `finish` is answered at most once, when the exchange
// ends; after that every question is answered `wait` and every event is ignored. A
// key held while waiting for the application to come forward is released (and, for
// SecretBytes, wiped) with the instance. Main thread only.
#pragma once

#include "base/failure.h"
#include "protection/access_gate.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace zindle {

template <typename Key> class ForegroundAuthentication {
public:
  // The key, or why there is none.
  using Result = std::variant<Key, Failure>;

  struct Step {
    enum class Kind { finish, wait, restoreFocus, readKey };
    Kind kind = Kind::wait;
    std::optional<Result> result; // with `finish` only

    static Step wait() { return {Kind::wait, std::nullopt}; }
  };

  // Takes its ticket now. `invalidated` makes the error given when the ticket dies
  // or the panel is unavailable.
  ForegroundAuthentication(std::shared_ptr<AccessGate> gate, std::function<Failure()> invalidated,
                           double lifetime = AccessGate::kDefaultLifetime)
      : gate_(std::move(gate)), ticket_(gate_->ticket(lifetime)),
        invalidated_(std::move(invalidated)) {}

  // The evaluation's outcome: nothing for success, else its error.
  void evaluated(std::optional<Failure> error) {
    if (!std::holds_alternative<Evaluating>(phase_))
      return;
    if (error)
      phase_ = Ready{Result(std::move(*error))};
    else
      phase_ = ReadyToRead{};
  }

  void receivedKey(Result result) {
    if (!std::holds_alternative<Reading>(phase_))
      return;
    phase_ = Ready{std::move(result)};
    requestedFocusForPhase_ = false;
  }

  // `isActive`: the application is the active one; `windowAvailable`: its panel is
  // visible, not miniaturized, and the application not hidden.
  Step advance(bool isActive, bool windowAvailable) {
    if (std::holds_alternative<Finished>(phase_))
      return Step::wait();
    if (!gate_->accepts(ticket_) || !windowAvailable)
      return cancel(invalidated_());
    if (isActive) {
      if (auto* ready = std::get_if<Ready>(&phase_)) {
        Result result = std::move(ready->result);
        phase_ = Finished{};
        return {Step::Kind::finish, std::move(result)};
      }
      if (std::holds_alternative<ReadyToRead>(phase_)) {
        phase_ = Reading{};
        return {Step::Kind::readKey, std::nullopt};
      }
      return Step::wait();
    }
    const auto* ready = std::get_if<Ready>(&phase_);
    const bool holdsKey = ready && std::holds_alternative<Key>(ready->result);
    if (holdsKey || std::holds_alternative<ReadyToRead>(phase_)) {
      if (requestedFocusForPhase_)
        return Step::wait();
      requestedFocusForPhase_ = true;
      return {Step::Kind::restoreFocus, std::nullopt};
    }
    return Step::wait();
  }

  Step cancel(Failure error) {
    if (std::holds_alternative<Finished>(phase_))
      return Step::wait();
    phase_ = Finished{};
    return {Step::Kind::finish, Result(std::move(error))};
  }

  const AccessGate::Ticket& ticket() const { return ticket_; }
  bool finished() const { return std::holds_alternative<Finished>(phase_); }

private:
  struct Ready {
    Result result;
  };
  struct Evaluating {};
  struct ReadyToRead {};
  struct Reading {};
  struct Finished {};

  std::shared_ptr<AccessGate> gate_;
  AccessGate::Ticket ticket_;
  std::function<Failure()> invalidated_;
  std::variant<Ready, Evaluating, ReadyToRead, Reading, Finished> phase_{Evaluating{}};
  bool requestedFocusForPhase_ = false;
};

} // namespace zindle
