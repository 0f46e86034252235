/*
 * Plays the user's side of an authentication: evaluate() parks the reply callback, and succeed,
 * fail, cancel, type and invalidate all end in answer(), which takes it out and calls it. A
 * context serves one evaluation, so a second evaluate() is refused at once. The mutex guards the
 * parked reply and the counters, but callbacks run outside it, because they may call back into the
 * context, whose methods take the same lock.
 */
#include "support/fake_authenticator.h"

namespace zindle::test {
namespace {

constexpr const char* kWrongPasswordText = "암호가 맞지 않아 인증하지 못했어요.";
constexpr int kPasswordTries = 3;

Failure authenticationFailure(long code, const char* text) {
  return Failure(kAuthenticationErrorDomain, code, text);
}

} // namespace

void FakeAuthenticationContext::evaluate(PanelWindow* window, Reply reply) {
  bool refused;
  {
    std::lock_guard lock(mutex_);
    // Tested under the lock so that a concurrent invalidate() either is seen here or finds the
    // stored reply and answers it.
    refused = ++evaluations > 1 || invalidated_;
    parent = window;
    // A refused reply is not moved, as it is still called below.
    if (!refused)
      reply_ = std::move(reply);
  }
  if (refused)
    return reply(false,
                 authenticationFailure(authentication_error::appCancel, "이미 사용한 인증이에요."));
  if (owner_.onAsk)
    owner_.onAsk(*this);
}

void FakeAuthenticationContext::invalidate() {
  invalidated_ = true;
  answer(false, authenticationFailure(authentication_error::appCancel, "인증이 중단됐어요."));
}

void FakeAuthenticationContext::cancel() {
  answer(false, authenticationFailure(authentication_error::userCancel, "인증을 취소했어요."));
}

void FakeAuthenticationContext::type(const std::string& password) {
  if (!evaluating())
    return;
  if (password == owner_.loginPassword)
    return succeed();
  int wrong;
  {
    std::lock_guard lock(mutex_);
    wrong = ++wrongPasswords_;
  }
  // Wrong passwords one and two ask again; the third ends the evaluation.
  if (wrong >= kPasswordTries)
    return fail(authenticationFailure(authentication_error::failed, kWrongPasswordText));
  if (owner_.onRetry)
    owner_.onRetry(*this);
}

bool FakeAuthenticationContext::evaluating() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(reply_);
}

void FakeAuthenticationContext::answer(bool success, std::optional<Failure> error) {
  Reply reply;
  {
    std::lock_guard lock(mutex_);
    // Taking the reply out under the lock lets just one of several racing answers deliver it;
    // later ones find it empty and return.
    reply = std::move(reply_);
    reply_ = nullptr;
  }
  if (!reply)
    return;
  if (success && !invalidated_)
    succeeded_ = true;
  if (owner_.onClose)
    owner_.onClose(*this);
  reply(success, std::move(error));
}

std::shared_ptr<AuthenticationContext> FakeAuthenticator::makeContext() {
  auto context = std::make_shared<FakeAuthenticationContext>(*this);
  contexts.push_back(context);
  return context;
}

} // namespace zindle::test
