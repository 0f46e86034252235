#include "app/quit_handshake.h"

#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "cardlist/native_cards_controller.h"
#include "protection/protection_controller.h"
#include "windows/card_windows_controller.h"

namespace zindle {
namespace {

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

void QuitHandshake::checkUpdateSafety(bool reservingQuit, std::function<void(bool)> completion) {
  const Platform& platform = app_.platform();
  PanelController& panel = app_.panel();
  if (nativeUpdateBusy() || !panel.web()) {
    platform.mainQueue.async([completion = std::move(completion)] { completion(false); });
    return;
  }
  // A page whose process ended holds nothing more to lose, and cannot answer until
  // it is loaded again, if ever: asking it would keep the application from quitting.
  if (panel.pageAbsent()) {
    platform.mainQueue.async([completion = std::move(completion)] { completion(true); });
    return;
  }
  auto check = std::make_shared<SafetyCheck>();
  check->completion = std::move(completion);
  // The check lives as long as the page owes its answer, which always comes.
  check->timeout =
      platform.scheduler.scheduleTimer(kPageAnswerTimeout, false, TimerMode::common,
                                       [weakCheck = std::weak_ptr<SafetyCheck>(check)] {
                                         if (const auto pending = weakCheck.lock())
                                           pending->answer(false);
                                       });
  // A page without the function counts as busy.
  const std::string function = reservingQuit ? "quovinPrepareToQuit" : "quovinUpdateIsBusy";
  panel.web()->evaluateScriptValue(
      "window." + function + " ? window." + function + "() : true",
      [weak = app_.weakSelf(), check](std::optional<Json> value) {
        const auto self = weak.lock();
        if (!self)
          return check->answer(false);
        // Only the Boolean false is safe, and only while nothing native
        // got busy meanwhile.
        const bool pageIdle = value && value->is_boolean() && !value->get<bool>();
        check->answer(pageIdle && !self->quitHandshake().nativeUpdateBusy());
      });
}

bool QuitHandshake::nativeUpdateBusy() const {
  const Platform& platform = app_.platform();
  const NativeCardsController& nativeCards = app_.nativeCardsController();
  if (app_.protection().authenticating() || platform.scheduler.modalRunning() ||
      !nativeCards.state().editors.empty() || !nativeCards.nativeCardsPendingIDs().empty())
    return true;
  const PanelController& panel = app_.panel();
  if (panel.window() && panel.window()->hasAttachedSheet())
    return true;
  for (const auto& [token, window] : app_.cardWindows().state().cardWindows.windows()) {
    if (window->isProtectedContent() && window->isEditing() && !window->cleared())
      return true;
    if (platform.sheets.attachedSheet(window->view()))
      return true;
  }
  return false;
}

void QuitHandshake::cancelUpdateQuitReservation() {
  if (WebView* web = app_.panel().web())
    web->evaluateScript("window.quovinCancelQuit?.()", nullptr);
}

} // namespace zindle
