// The quit handshake. Every quit request (the menus' "종료", Ctrl+Q, a quit signal)
// comes here and is answered later: the page is asked first whether unsaved work
// blocks, then protected content is locked, card windows close, and the positive
// reply waits behind the storage work already queued.
#include "app/app_delegate.h"
#include "app/quit_handshake.h"
#include "bridge/panel_controller.h"
#include "cardlist/native_cards_controller.h"
#include "companions/companions_controller.h"
#include "protection/protection_controller.h"
#include "update/update_service.h"
#include "windows/card_windows_controller.h"

namespace zindle {
namespace {

constexpr const char* kQuitBlockedText = "작성 중인 내용을 저장하거나 취소한 뒤 종료해 주세요.";

} // namespace

TerminateReply AppDelegate::applicationShouldTerminate() {
  if (shell_.terminationPending)
    return TerminateReply::later;
  if (panel_->loadFailed() || shell_.updateTerminationApproved) {
    shell_.terminationPending = true;
    companions_->stopClipboardCapture();
    nativeCards_->stopTicker();
    protection_->lockProtected(ProtectionController::ProtectedLockReason::hidden);
    cardWindowsController_->closeAllWindows();

    // The reply waits for the store's writes (one in flight lands, with its answer,
    // and what waited for it runs first), then goes through the serial storage queue,
    // so everything queued there before (key reads, export writes) is done before
    // the application ends.
    store_.writes->queue(
        [&io = *store_.io, &main = platform_.mainQueue, &application = platform_.application] {
          io.async([&main, &application] {
            main.async([&application] { application.replyToApplicationShouldTerminate(true); });
          });
        });
    return TerminateReply::later;
  }
  // A check already running answers for this request too.
  if (shell_.updateTerminationChecking)
    return TerminateReply::later;
  shell_.updateTerminationChecking = true;
  quitHandshake_->checkUpdateSafety(
      true, [weak = weakSelf(), &application = platform_.application](bool safe) {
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
        self->quitHandshake().cancelUpdateQuitReservation();
        application.replyToApplicationShouldTerminate(false);
        self->panel().jsEvent("quovin-notice", kQuitBlockedText);
      });
  return TerminateReply::later;
}

void AppDelegate::applicationWillTerminate() {
  companions_->stopClipboardCapture();
  nativeCards_->stopTicker();
  platform_.systemEvents.stop();
  if (shell_.terminationPending)
    return;
  // Ending without the handshake.
  protection_->lockProtected(ProtectionController::ProtectedLockReason::hidden);
  cardWindowsController_->closeAllWindows();
}

} // namespace zindle
