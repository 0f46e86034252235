/*
 * Enforces the time limit of a card window and handles requests to extend a protected edit. A
 * one-shot timer closes the window at the deadline, while a repeating one refreshes the display
 * and also closes the window if it finds no time left. Both follow the deadline set by
 * setDisplayLifetime, which a granted extension calls again and a declined one leaves alone.
 * Extension and permission checks compare that deadline with the clock themselves, so a late timer
 * grants no extra time.
 */
#include "windows/card_window.h"
#include "windows/protected_editor_timing.h"

#include <algorithm>

namespace zindle {

void NativeCardWindow::startLifetime(std::optional<double> requested) {
  setDisplayLifetime(ProtectedEditorTiming::lifetime(requested ? &*requested : nullptr));
  // The window holds its timers, so their callbacks take weak references and do not keep it alive.
  std::weak_ptr<NativeCardWindow> weak = weak_from_this();
  countdown_ = scheduler_.scheduleTimer(Duration(ProtectedEditorTiming::countdownInterval), true,
                                        TimerMode::common, [weak] {
                                          if (const auto self = weak.lock())
                                            self->updateRemainingTime();
                                        });
}

void NativeCardWindow::setDisplayLifetime(double seconds) {
  if (auto timer = std::move(expiry_))
    timer->invalidate();
  displayDeadline_ = clock_.uptime() + Duration(seconds);
  // Marks the newest timer: if the number goes from 4 to 5, a late callback holding 4 no longer
  // matches and does nothing.
  const std::uint64_t generation = ++expiryGeneration_;
  std::weak_ptr<NativeCardWindow> weak = weak_from_this();
  expiry_ =
      scheduler_.scheduleTimer(Duration(seconds), false, TimerMode::common, [weak, generation] {
        const auto self = weak.lock();
        if (self && self->expiry_ && self->expiryGeneration_ == generation)
          self->clearAndClose();
      });
  updateRemainingTime();
}

void NativeCardWindow::showExtensionPrompt(bool visible) {
  visible = visible && hasExtensionPrompt_;
  if (visible == promptVisible_)
    return;
  promptVisible_ = visible;
  if (view_)
    view_->setExtensionPromptVisible(visible);
}

void NativeCardWindow::updateRemainingTime() {
  if (cleared_ || !displayDeadline_)
    return;
  const double remaining = std::max((*displayDeadline_ - clock_.uptime()).count(), 0.0);
  if (remaining <= 0)
    return clearAndClose();
  const double lowMark =
      isEditing_ ? ProtectedEditorTiming::lowTime : ProtectedEditorTiming::viewerLowTime;
  const bool low = remaining <= lowMark;
  view_->setRemainingTime(ProtectedEditorTiming::label(remaining, isEditing_), low);
  if (!isEditing_)
    return;
  showExtensionPrompt(low && actions_.extendEditing && !extensionDeclined_);
  // Must follow the prompt update, since the low-time guidance appears only when the prompt is not
  // showing.
  view_->setGuidance(low && !promptVisible_ ? kLowGuidance : kEditingGuidance);
}

void NativeCardWindow::extendEditingTime() {
  if (cleared_ || !isEditing_ || !isProtectedContent_ || extending_ || !displayDeadline_ ||
      !actions_.extendEditing)
    return;
  // Keeps the window alive to the end of this method, even if closing it or the action drops the
  // other references.
  const auto keep = shared_from_this();
  if (*displayDeadline_ <= clock_.uptime())
    return clearAndClose();
  if (!promptVisible_)
    return;

  const Duration deadline = *displayDeadline_;
  // Blocks a second extension or a decline while the action runs, as it may call back into the
  // window.
  extending_ = true;
  const auto action = actions_.extendEditing;
  const std::optional<double> answer = action();
  extending_ = false;
  if (cleared_)
    return;
  // The answer counts only for the deadline it was asked under. With a deadline of 500, an answer
  // arriving at 501 closes the window, even if it grants time.
  if (!displayDeadline_ || *displayDeadline_ != deadline || deadline <= clock_.uptime())
    return clearAndClose();

  if (answer && ProtectedEditorTiming::acceptsExtension(*answer)) {
    extensionDeclined_ = false;
    showExtensionPrompt(false);
    view_->setExtensionQuestion(ProtectedEditorTiming::extensionQuestion, false);
    // The new time runs from now and is not added to the old: 120 granted with 20 seconds left
    // gives 120, not 140, or less if the cap is lower.
    setDisplayLifetime(std::min(*answer, ProtectedEditorTiming::editingLifetime));
    return;
  }
  view_->setExtensionQuestion(kExtensionFailed, true);
  updateRemainingTime();
}

void NativeCardWindow::declineEditingExtension() {
  if (cleared_ || !isEditing_ || !isProtectedContent_ || extending_ || !displayDeadline_ ||
      *displayDeadline_ <= clock_.uptime() || !promptVisible_)
    return;
  // Remembered so that the next countdown tick does not bring the prompt back; the deadline stays
  // as it was.
  extensionDeclined_ = true;
  showExtensionPrompt(false);
  updateRemainingTime();
}

bool NativeCardWindow::validateEditingPermission() {
  if (!isEditing_ || cleared_)
    return false;
  if (!isProtectedContent_)
    return true;
  const auto keep = shared_from_this();
  const auto inTime = [this] { return displayDeadline_ && *displayDeadline_ > clock_.uptime(); };
  if (inTime() && actions_.canContinueEditing) {
    const auto check = actions_.canContinueEditing;
    if (!check()) {
      clearAndClose();
      return false;
    }
  }
  // Checked again because the permission call may have cleared the window or used up the time. A
  // protected edit with no deadline also fails here and closes.
  if (!cleared_ && inTime())
    return true;
  clearAndClose();
  return false;
}

} // namespace zindle
