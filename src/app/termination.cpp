// The quit handshake. Every quit request (the menus' "종료", Ctrl+Q, a quit signal)
// comes here and is answered later: the page is asked first whether unsaved work
// blocks, then protected content is locked, card windows close, and the positive
// reply waits behind the storage work already queued.
#include "app/app_delegate.h"

namespace zindle {
namespace {

constexpr const char* kQuitBlockedText = "작성 중인 내용을 저장하거나 취소한 뒤 종료해 주세요.";
constexpr Duration kPageAnswerTimeout{5.0};

// One safety check's answer, given once: by the page or by the timeout, whichever
// comes first.
struct SafetyCheck {
  bool answered = false;
  std::unique_ptr<Timer> timeout;
  std::function<void(bool)> completion;

  void answer(bool safe) {
    if (answered)
      return;
    answered = true;
    if (timeout)
      timeout->invalidate();
    const auto done = std::move(completion);
    done(safe);
  }
};

} // namespace

TerminateReply AppDelegate::applicationShouldTerminate() {
  if (shell_.terminationPending)
    return TerminateReply::later;
  if (panel_->state().loadFailed || shell_.updateTerminationApproved) {
    shell_.terminationPending = true;
    companions_->stopClipboardCapture();
    if (auto ticker = std::move(nativeCards_->state().ticker))
      ticker->invalidate();
    protection_->lockProtected(ProtectionController::ProtectedLockReason::hidden);
    cardWindowsController_->state().cardWindows.closeAll();

    // The reply goes through the serial storage queue, so everything queued there
    // before (key reads, export writes) is done before the application ends.
    store_.io->async([&main = platform_.mainQueue, &application = platform_.application] {
      main.async([&application] { application.replyToApplicationShouldTerminate(true); });
    });
    return TerminateReply::later;
  }
  // A check already running answers for this request too.
  if (shell_.updateTerminationChecking)
    return TerminateReply::later;
  shell_.updateTerminationChecking = true;
  checkUpdateSafety(true, [weak = weakSelf(), &application = platform_.application](bool safe) {
    const auto self = weak.lock();
    if (!self)
      return application.replyToApplicationShouldTerminate(false);
    self->shell_.updateTerminationChecking = false;
    if (safe) {
      self->shell_.updateTerminationApproved = true;
      self->applicationShouldTerminate();
      return;
    }
    self->updates_->appUpdater().terminationWasCancelled();
    self->cancelUpdateQuitReservation();
    application.replyToApplicationShouldTerminate(false);
    self->panel().jsEvent("quovin-notice", kQuitBlockedText);
  });
  return TerminateReply::later;
}

void AppDelegate::applicationWillTerminate() {
  companions_->stopClipboardCapture();
  if (auto ticker = std::move(nativeCards_->state().ticker))
    ticker->invalidate();
  platform_.systemEvents.stop();
  if (shell_.terminationPending)
    return;
  // Ending without the handshake.
  protection_->lockProtected(ProtectionController::ProtectedLockReason::hidden);
  cardWindowsController_->state().cardWindows.closeAll();
}

void AppDelegate::checkUpdateSafety(bool reservingQuit, std::function<void(bool)> completion) {
  if (nativeUpdateBusy() || !panel_->state().web) {
    platform_.mainQueue.async([completion = std::move(completion)] { completion(false); });
    return;
  }
  // A page whose process ended for good holds nothing more to lose, and could never
  // answer: asking it would keep the application from ever quitting.
  if (panel_->state().pageGone) {
    platform_.mainQueue.async([completion = std::move(completion)] { completion(true); });
    return;
  }
  auto check = std::make_shared<SafetyCheck>();
  check->completion = std::move(completion);
  // The check lives as long as the page owes its answer, which always comes.
  check->timeout =
      platform_.scheduler.scheduleTimer(kPageAnswerTimeout, false, TimerMode::common,
                                        [weakCheck = std::weak_ptr<SafetyCheck>(check)] {
                                          if (const auto pending = weakCheck.lock())
                                            pending->answer(false);
                                        });
  // A page without the function counts as busy.
  const std::string function = reservingQuit ? "quovinPrepareToQuit" : "quovinUpdateIsBusy";
  panel_->state().web->evaluateScriptValue(
      "window." + function + " ? window." + function + "() : true",
      [weak = weakSelf(), check](std::optional<Json> value) {
        const auto self = weak.lock();
        if (!self)
          return check->answer(false);
        // Only the Boolean false is safe, and only while nothing native
        // got busy meanwhile.
        const bool pageIdle = value && value->is_boolean() && !value->get<bool>();
        check->answer(pageIdle && !self->nativeUpdateBusy());
      });
}

bool AppDelegate::nativeUpdateBusy() const {
  if (protection_->authenticating() || platform_.scheduler.modalRunning() ||
      !nativeCards_->state().editors.empty() || !nativeCards_->nativeCardsPendingIDs().empty())
    return true;
  if (panel_->state().window && panel_->state().window->hasAttachedSheet())
    return true;
  for (const auto& [token, window] : cardWindowsController_->state().cardWindows.windows()) {
    if (window->isProtectedContent() && window->isEditing() && !window->cleared())
      return true;
    if (platform_.sheets.attachedSheet(window->view()))
      return true;
  }
  return false;
}

void AppDelegate::cancelUpdateQuitReservation() {
  if (panel_->state().web)
    panel_->state().web->evaluateScript("window.quovinCancelQuit?.()", nullptr);
}

} // namespace zindle
