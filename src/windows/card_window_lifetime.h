// CardWindowLifetime is how long a protected card window stays open: its display
// deadline with the expiry and countdown timers, the remaining time and guidance it
// shows, and for a protected editor the prompt that asks the edit lease for more
// time and the check made before every editing action. An ordinary window never
// starts one. The NativeCardWindow that owns it attaches its view and itself
// (held weakly by the timers), and stops it when cleared; `expire` clears and
// closes that window. Main thread only.
#pragma once

#include "platform/clock.h"
#include "platform/scheduler.h"
#include "windows/card_window_view.h"

#include <functional>
#include <memory>
#include <optional>

namespace zindle {

class CardWindowLifetime {
public:
  // More time (seconds from now) or nothing; whether editing may go on.
  using ExtendAction = std::function<std::optional<double>()>;
  using ContinueCheck = std::function<bool()>;

  static constexpr const char* kEditingGuidance =
      "시간이 끝나면 닫힙니다. 저장하지 않은 편집 내용은 사라져요.";
  static constexpr const char* kLowGuidance =
      "곧 잠깁니다. 지금 저장해 주세요. 저장하지 않은 편집 내용은 사라져요.";
  static constexpr const char* kExtensionFailed =
      "편집 시간을 연장하지 못했어요. 남은 시간 안에 저장해 주세요.";

  // The actions count for protected editors only.
  CardWindowLifetime(Scheduler& scheduler, Clock& clock, bool editing, bool isProtected,
                     ExtendAction extendEditing, ContinueCheck canContinueEditing,
                     std::function<void()> expire);
  CardWindowLifetime(const CardWindowLifetime&) = delete;
  CardWindowLifetime& operator=(const CardWindowLifetime&) = delete;

  void attach(CardWindowView& view, std::weak_ptr<void> owner);
  // Starts the deadline and the countdown for `requested` seconds (nothing: the longest).
  void start(std::optional<double> requested);
  // The window was cleared: the timers and the deadline go, every check fails.
  void stop();
  // The last of the clear: the prompt and the editing actions go for good.
  void release();

  bool hasExtensionPrompt() const { return hasExtensionPrompt_; }
  bool inTime() const;
  std::optional<Duration> displayDeadline() const { return displayDeadline_; }
  bool extensionDeclined() const { return extensionDeclined_; }
  bool extensionPromptVisible() const { return promptVisible_; }
  const Timer* expiryTimer() const { return expiry_.get(); }
  const Timer* countdownTimer() const { return countdown_.get(); }

  void extendEditingTime();
  void declineEditingExtension();
  // Whether the window may edit now; closes it when not.
  bool validateEditingPermission();

private:
  void setDisplayLifetime(double seconds);
  void updateRemainingTime();
  void showExtensionPrompt(bool visible);

  Scheduler& scheduler_;
  Clock& clock_;
  const bool isEditing_;
  const bool isProtected_;
  ExtendAction extendEditing_;
  ContinueCheck canContinueEditing_;
  std::function<void()> expire_;
  CardWindowView* view_ = nullptr;
  std::weak_ptr<void> owner_;

  bool stopped_ = false;
  bool hasExtensionPrompt_ = false;
  bool promptVisible_ = false;
  bool extensionDeclined_ = false;
  bool extending_ = false;
  std::unique_ptr<Timer> expiry_;
  std::uint64_t expiryGeneration_ = 0;
  std::unique_ptr<Timer> countdown_;
  std::optional<Duration> displayDeadline_;
};

} // namespace zindle
