// An authenticator without a dialog. Each context records the reason and the panel
// it was evaluated over and waits for the test to answer for the user: succeed,
// fail, cancel, or type a password that is checked against `loginPassword` (a wrong
// one asks again, the third fails as the real dialog does). Invalidating a running
// evaluation answers it with appCancel. Answers may be given from any thread.
#pragma once

#include "platform/authenticator.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zindle::test {

class FakeAuthenticator;

class FakeAuthenticationContext : public AuthenticationContext {
public:
  explicit FakeAuthenticationContext(FakeAuthenticator& owner) : owner_(owner) {}

  void setLocalizedReason(const std::string& text) override { reason = text; }
  void evaluate(PanelWindow* parent, Reply reply) override;
  void invalidate() override;
  bool authenticated() const override { return succeeded_ && !invalidated_; }

  void succeed() { answer(true, std::nullopt); }
  // Nothing: a failure that comes without an error.
  void fail(std::optional<Failure> error) { answer(false, std::move(error)); }
  void cancel();
  void type(const std::string& password);

  bool evaluating() const;
  bool invalidated() const { return invalidated_; }

  std::string reason;
  PanelWindow* parent = nullptr;
  int evaluations = 0;

private:
  void answer(bool success, std::optional<Failure> error);

  FakeAuthenticator& owner_;
  mutable std::mutex mutex_;
  Reply reply_;
  int wrongPasswords_ = 0;
  std::atomic<bool> succeeded_{false};
  std::atomic<bool> invalidated_{false};
};

class FakeAuthenticator : public Authenticator {
public:
  std::shared_ptr<AuthenticationContext> makeContext() override;
  bool available() override { return isAvailable; }

  // The last context made, or null.
  FakeAuthenticationContext* last() const {
    return contexts.empty() ? nullptr : contexts.back().get();
  }

  bool isAvailable = true;
  std::string loginPassword = "login-password";
  std::vector<std::shared_ptr<FakeAuthenticationContext>> contexts;
  // The dialog asks, asks again after a wrong password, and goes away; each on the
  // thread that caused it.
  std::function<void(FakeAuthenticationContext&)> onAsk, onRetry, onClose;
};

} // namespace zindle::test
