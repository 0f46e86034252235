/*
 * Two timers watch one deadline measured in clock uptime: a one-shot expiry, and a repeating
 * countdown that redraws the time left and chooses between prompt and guidance. Whichever first
 * finds the time gone calls expire_. attach must come before start, because the timers capture
 * owner_ and the first update uses view_ unchecked. A granted extension goes back through
 * setDisplayLifetime, which replaces the deadline and the expiry timer while the countdown keeps
 * running.
 */
#include "windows/card_window_lifetime.h"

#include "windows/protected_editor_timing.h"

#include <algorithm>

namespace zindle {

CardWindowLifetime::CardWindowLifetime(Scheduler& scheduler, Clock& clock, bool editing,
                                       bool isProtected, ExtendAction extendEditing,
                                       ContinueCheck canContinueEditing,
                                       std::function<void()> expire)
    : scheduler_(scheduler), clock_(clock), isEditing_(editing), isProtected_(isProtected),
      expire_(std::move(expire)) {
  if (isEditing_ && isProtected_) {
    extendEditing_ = std::move(extendEditing);
    canContinueEditing_ = std::move(canContinueEditing);
  }
  // Settled once from the kept action: a protected editor given no extend action never shows the
  // prompt.
  hasExtensionPrompt_ = extendEditing_ != nullptr;
}

void CardWindowLifetime::attach(CardWindowView& view, std::weak_ptr<void> owner) {
  view_ = &view;
  owner_ = std::move(owner);
}

bool CardWindowLifetime::inTime() const {
  return displayDeadline_ && *displayDeadline_ > clock_.uptime();
}

void CardWindowLifetime::start(std::optional<double> requested) {
  setDisplayLifetime(ProtectedEditorTiming::lifetime(requested ? &*requested : nullptr));
  countdown_ = scheduler_.scheduleTimer(Duration(ProtectedEditorTiming::countdownInterval), true,
                                        TimerMode::common, [this, owner = owner_] {
                                          if (const auto keep = owner.lock())
                                            updateRemainingTime();
                                        });
}

void CardWindowLifetime::stop() {
  stopped_ = true;
  // Moving the timer out empties the member before invalidate runs, and an empty expiry_ also
  // makes the expiry callback do nothing.
  if (auto timer = std::move(expiry_))
    timer->invalidate();
  if (auto timer = std::move(countdown_))
    timer->invalidate();
  displayDeadline_.reset();
}

void CardWindowLifetime::release() {
  extendEditing_ = nullptr;
  canContinueEditing_ = nullptr;
  extensionDeclined_ = true;
  showExtensionPrompt(false);
}

void CardWindowLifetime::setDisplayLifetime(double seconds) {
  if (auto timer = std::move(expiry_))
    timer->invalidate();
  displayDeadline_ = clock_.uptime() + Duration(seconds);
  // The first lifetime is generation 1 and an extension makes it 2, so a late callback from the
  // first timer compares 1 with 2 and leaves the window open.
  const std::uint64_t generation = ++expiryGeneration_;
  expiry_ = scheduler_.scheduleTimer(Duration(seconds), false, TimerMode::common,
                                     [this, owner = owner_, generation] {
                                       // The owner is locked before any member is read, since this
                                       // object lives no longer than its owner.
                                       const auto keep = owner.lock();
                                       if (keep && expiry_ && expiryGeneration_ == generation)
                                         expire_();
                                     });
  updateRemainingTime();
}

void CardWindowLifetime::showExtensionPrompt(bool visible) {
  visible = visible && hasExtensionPrompt_;
  if (visible == promptVisible_)
    return;
  promptVisible_ = visible;
  if (view_)
    view_->setExtensionPromptVisible(visible);
}

void CardWindowLifetime::updateRemainingTime() {
  if (stopped_ || !displayDeadline_)
    return;
  const double remaining = std::max((*displayDeadline_ - clock_.uptime()).count(), 0.0);
  if (remaining <= 0)
    return expire_();
  const double lowMark =
      isEditing_ ? ProtectedEditorTiming::lowTime : ProtectedEditorTiming::viewerLowTime;
  const bool low = remaining <= lowMark;
  view_->setRemainingTime(ProtectedEditorTiming::label(remaining, isEditing_), low);
  if (!isEditing_)
    return;
  // The prompt is settled first because the guidance below reads promptVisible_: the low warning
  // shows only when no prompt is up.
  showExtensionPrompt(low && extendEditing_ && !extensionDeclined_);
  view_->setGuidance(low && !promptVisible_ ? kLowGuidance : kEditingGuidance);
}

void CardWindowLifetime::extendEditingTime() {
  if (stopped_ || !isEditing_ || !isProtected_ || extending_ || !displayDeadline_ ||
      !extendEditing_)
    return;
  // Holds the owner through expire_ and the action, either of which may let go of the window.
  const auto keep = owner_.lock();
  if (*displayDeadline_ <= clock_.uptime())
    return expire_();
  if (!promptVisible_)
    return;

  const Duration deadline = *displayDeadline_;
  extending_ = true;
  // A copy is called, since release may empty the member while the action is still running.
  const auto action = extendEditing_;
  const std::optional<double> answer = action();
  extending_ = false;
  if (stopped_)
    return;
  // A deadline that passed or changed during the action makes the answer void, so the window
  // closes even if more time was granted.
  if (!displayDeadline_ || *displayDeadline_ != deadline || deadline <= clock_.uptime())
    return expire_();

  if (answer && ProtectedEditorTiming::acceptsExtension(*answer)) {
    extensionDeclined_ = false;
    showExtensionPrompt(false);
    view_->setExtensionQuestion(ProtectedEditorTiming::extensionQuestion, false);
    setDisplayLifetime(std::min(*answer, ProtectedEditorTiming::editingLifetime));
    return;
  }
  view_->setExtensionQuestion(kExtensionFailed, true);
  updateRemainingTime();
}

// A refusal is final: the prompt stays hidden from here on, and extendEditingTime does nothing
// without it.
void CardWindowLifetime::declineEditingExtension() {
  if (stopped_ || !isEditing_ || !isProtected_ || extending_ || !displayDeadline_ ||
      *displayDeadline_ <= clock_.uptime() || !promptVisible_)
    return;
  extensionDeclined_ = true;
  showExtensionPrompt(false);
  updateRemainingTime();
}

bool CardWindowLifetime::validateEditingPermission() {
  if (!isEditing_ || stopped_)
    return false;
  if (!isProtected_)
    return true;
  const auto keep = owner_.lock();
  if (inTime() && canContinueEditing_) {
    const auto check = canContinueEditing_;
    if (!check()) {
      expire_();
      return false;
    }
  }
  // The check may itself have stopped this object or used up the time, so both are read again.
  if (!stopped_ && inTime())
    return true;
  expire_();
  return false;
}

} // namespace zindle
