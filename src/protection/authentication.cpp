/*
 * Obtains the protection key for one caller at a time. A request is stored as the current one, the
 * user is asked to authenticate, and the answer is fed to the request's flow, whose steps then
 * decide whether to wait, bring the panel back, read the key or finish. Callbacks hold weak
 * references and compare their request with the current one, so a late answer to a dropped request
 * does nothing. Finishing clears the request first and, when the store has older protected data or
 * clean-up pending, does that work before the key is handed on.
 */
#include "protection/authentication_request.h"

#include "bridge/panel_controller.h"
#include "storage/vault.h"

namespace zindle {
namespace {

using Step = ForegroundAuthentication<SecretBytes>::Step;

constexpr double kAuthenticationLifetime = 120;
constexpr const char* kQuittingText = "앱을 종료하는 중이에요.";
constexpr const char* kFinishPendingText = "앱을 연 상태에서 진행 중인 인증을 먼저 완료해주세요.";
constexpr const char* kInvalidatedText = "인증 시간이 만료됐거나 앱이 잠겨 요청을 취소했어요.";
constexpr const char* kCancelledText =
    "인증이 취소됐어요. 입력한 내용은 유지되니 다시 시도해주세요.";
constexpr const char* kNoErrorText = "인증을 완료하지 못했어요. 다시 시도해주세요.";
constexpr const char* kCleanupNotice =
    "이전 복구 기록을 정리하지 못했어요. 현재 항목은 계속 사용할 "
    "수 있으며 다음 인증 때 다시 시도합니다.";

// The domain is compared first because a code has a meaning only within its own domain.
bool isCancellation(const Failure& error) {
  if (error.domain() != kAuthenticationErrorDomain)
    return false;
  const long code = error.code();
  return code == authentication_error::userCancel || code == authentication_error::appCancel ||
         code == authentication_error::systemCancel;
}

} // namespace

ProtectionController::AuthenticationRequest::AuthenticationRequest(
    std::shared_ptr<AccessGate> gate, bool existing, KeyCompletion completion,
    std::shared_ptr<AuthenticationContext> context)
    : context(std::move(context)),
      flow(
          std::move(gate), [] { return userFailure(kInvalidatedText); }, kAuthenticationLifetime),
      existingProtectedData(existing), completion(std::move(completion)) {}

// A refusal here runs the completion before this call returns, so the caller must be ready for an
// answer at once. Without a completion nothing is started.
void ProtectionController::withProtectedKey(const std::string& reason, KeyCompletion completion) {
  if (!completion)
    return;
  if (host_.terminationPending())
    return completion(userFailure(kQuittingText));
  try {
    ProtectedKey::requireSignedKeychainIdentity(platform_.keychain, platform_.authenticator);
  } catch (const Failure& failure) {
    return completion(failure);
  }
  const PanelWindow* window = panel_.window();
  // A second request is refused, not queued, while one is pending. The panel must also be on
  // screen and the application active before the user is asked.
  if (protection_.authentication || !platform_.application.isActive() || !window ||
      !window->isVisible() || window->isMiniaturized())
    return completion(userFailure(kFinishPendingText));

  // Without a store nothing says there is no protected data, so no key is made.
  const bool existing = store_.cards ? store_.cards->protectedCards().hasProtectedData() : true;
  std::shared_ptr<AuthenticationContext> context = platform_.authenticator.makeContext();
  auto request = std::make_shared<AuthenticationRequest>(protection_.accessGate, existing,
                                                         std::move(completion), context);
  // A fresh context per request: no earlier unlock is reused.
  context->setLocalizedReason(reason);
  // Stored before the timer and the evaluation start, because their callbacks act only while this
  // request is the current one.
  protection_.authentication = request;

  std::weak_ptr<AuthenticationRequest> weakRequest = request;
  // Common mode lets the time run out even while a modal dialog is up; a default-mode timer would
  // wait for the dialog to end. Expiry goes through the protected lock instead of completing the
  // request here.
  protection_.authenticationExpiry = platform_.scheduler.scheduleTimer(
      Duration(kAuthenticationLifetime), false, TimerMode::common,
      [weak = weakSelf(), weakRequest] {
        const auto self = weak.lock();
        const auto pending = weakRequest.lock();
        if (self && pending && self->protection_.authentication == pending)
          self->lockProtected(ProtectedLockReason::expired);
      });

  context->evaluate(panel_.window(), [&main = platform_.mainQueue, weak = weakSelf(),
                                      weakRequest](bool success, std::optional<Failure> error) {
    // Passing through the main queue means the request is touched there, whatever thread the reply
    // comes on.
    main.async([weak, weakRequest, success, error = std::move(error)]() mutable {
      const auto self = weak.lock();
      const auto pending = weakRequest.lock();
      if (self && pending)
        self->evaluationReplied(pending, success, std::move(error));
    });
  });
}

void ProtectionController::evaluationReplied(const std::shared_ptr<AuthenticationRequest>& request,
                                             bool success, std::optional<Failure> error) {
  if (protection_.authentication != request)
    return;
  // The flow takes nothing as success and a Failure as refusal. A refusal without an error gets a
  // general text, a cancellation gets one saying that the input is kept, and other errors pass
  // unchanged.
  if (success) {
    request->flow.evaluated(std::nullopt);
  } else if (!error) {
    request->flow.evaluated(userFailure(kNoErrorText));
  } else if (isCancellation(*error)) {
    request->flow.evaluated(userFailure(kCancelledText));
  } else {
    request->flow.evaluated(std::move(error));
  }
  advanceAuthentication();
}

void ProtectionController::advanceAuthentication() {
  // This copy keeps the request alive through the call, since finishing moves the stored pointer
  // away.
  const std::shared_ptr<AuthenticationRequest> request = protection_.authentication;
  if (!request)
    return;
  const bool windowAvailable = reads_.readWindowAvailable();
  Step step = request->flow.advance(platform_.application.isActive(), windowAvailable);
  switch (step.kind) {
  case Step::Kind::wait:
    return;
  case Step::Kind::restoreFocus: {
    // Presenting the panel is how a desktop application activates itself.
    if (PanelWindow* window = panel_.window())
      window->makeKeyAndOrderFront();
    std::weak_ptr<AuthenticationRequest> weakRequest = request;
    // Returns through the main queue instead of calling itself, so other main-thread work gets a
    // turn before the activity and the window are looked at again.
    platform_.mainQueue.async([weak = weakSelf(), weakRequest] {
      const auto self = weak.lock();
      const auto pending = weakRequest.lock();
      if (self && pending && self->protection_.authentication == pending)
        self->advanceAuthentication();
    });
    return;
  }
  case Step::Kind::readKey:
    return readProtectionKey(request);
  case Step::Kind::finish:
    return finishAuthentication(windowAvailable, std::move(*step.result));
  }
}

void ProtectionController::readProtectionKey(
    const std::shared_ptr<AuthenticationRequest>& request) {
  // The read takes the request's values, never the request: a lock meanwhile drops
  // the request, and the key that comes back finds nobody and is wiped.
  std::weak_ptr<AuthenticationRequest> weakRequest = request;
  // The key is read on the store's io queue and the result handled on the main queue. The context
  // is shared with the work, but the keychain and authenticator are captured by reference and must
  // outlive it.
  store_.io->asyncThen(
      [&keychain = platform_.keychain, &authenticator = platform_.authenticator,
       context = request->context, existing = request->existingProtectedData] {
        return ProtectedKey::read(keychain, authenticator, kProtectionKeyService, existing,
                                  *context);
      },
      [weak = weakSelf(), weakRequest](Result<SecretBytes> result) {
        const auto self = weak.lock();
        const auto pending = weakRequest.lock();
        if (!self || !pending || self->protection_.authentication != pending)
          return;
        if (result.ok())
          pending->flow.receivedKey(std::move(result.value()));
        else
          pending->flow.receivedKey(failureOf(result.error()));
        self->advanceAuthentication();
      });
}

void ProtectionController::finishAuthentication(bool windowAvailable, KeyResult result) {
  // Moving the pointer out empties the slot before any observer or completion runs, so one of them
  // may start a new request without being refused because of this one.
  const std::shared_ptr<AuthenticationRequest> request = std::move(protection_.authentication);
  // The timer is taken out and stopped as well, so it cannot lock the protected content after the
  // request has ended.
  if (auto expiry = std::move(protection_.authenticationExpiry))
    expiry->invalidate();
  request->context->invalidate();
  if (windowAvailable && platform_.application.isActive()) {
    // Without the focus: the password dialog may have covered them.
    observers_.notify([](ProtectedContentObserver& o) { o.authenticationFinished(); });
  }

  // Asked now to decide whether to queue anything, and again when the queued turn comes, since
  // writes ahead of it may have changed the answer.
  const auto storeWork = [](const CardStore& cards) {
    return cards.protectedCards().needsProtectedMigration() ||
           cards.protectedCards().needsProtectedBackupCleanup() ||
           cards.retiredFiles().hasPendingCleanup();
  };
  // A failure, a missing store or a store with nothing to do completes the request within this
  // call.
  if (!std::holds_alternative<SecretBytes>(result) || !store_.cards || !storeWork(*store_.cards))
    return request->completion(std::move(result));
  // Older protected data is converted, and what waits for removal removed, before
  // the key goes on: in its turn behind what changes the store meanwhile. A lock
  // that comes in between ends the request as it would have ended it a moment
  // earlier: the key does not go on.
  auto key = std::make_shared<KeyResult>(std::move(result));
  // Asks the gate afresh at each use with the flow's own ticket, so a revocation or a passed
  // deadline is noticed between the steps below.
  const auto granted = [gate = protection_.accessGate, ticket = request->flow.ticket()] {
    return gate->accepts(ticket);
  };
  // The last check before the key leaves. It moves the key out, so it may run once per request;
  // the paths below each end either here or in a failed completion.
  const auto handOn = [request, key, granted] {
    if (!granted())
      return request->completion(userFailure(kInvalidatedText));
    request->completion(std::move(*key));
  };
  store_.writes->queue([weak = weakSelf(), request, storeWork, key, granted, handOn] {
    const auto self = weak.lock();
    CardStore* cards = self ? self->store_.cards.get() : nullptr;
    // If the controller or store is gone, or the work is no longer needed, there is nothing to
    // convert and handOn alone decides between key and refusal. A ticket that has lapsed also
    // stops the conversion from starting.
    if (!cards || !storeWork(*cards) || !granted())
      return handOn();
    // A conversion that fails fails the request; a clean-up that fails costs
    // nothing now, and the next authentication retries it.
    const bool converting = cards->protectedCards().needsProtectedMigration();
    // The converting flag was taken before the work began, so the callback can still tell a failed
    // conversion from a failed clean-up whatever the store says by then.
    const auto migrated = [weak, request, converting, handOn](std::exception_ptr error) {
      if (error && converting)
        return request->completion(failureOf(error));
      // Only the notice and the state update need the controller; the request is answered even
      // when it is gone.
      if (const auto self = weak.lock()) {
        if (error)
          self->panel_.jsEvent("quovin-notice", kCleanupNotice);
        else
          self->panel_.publishState(false);
      }
      handOn();
    };
    // The key is passed from the shared holder, which the callback keeps alive through handOn, and
    // it stays there until handOn moves it. The early return above ensures that the holder
    // contains a key and not a failure.
    cards->protectedCards().migrateProtected(std::get<SecretBytes>(*key), migrated);
  });
}

} // namespace zindle
