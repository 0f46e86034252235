// CompanionsController owns the companion tools: the countdown timer and calendar
// reminders with the notification center under them, the exchange-rate service,
// and the clipboard history's automatic capture and commands. It reaches the page,
// the panel, the launcher and protection through its Host.
#pragma once

#include "base/failure.h"
#include "base/json.h"
#include "bridge/reply.h"
#include "companions/clipboard_capture.h"
#include "companions/exchange_rates.h"
#include "companions/notification_scheduling.h"
#include "companions/system_notification_center.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/main_queue.h"
#include "platform/notification_presenter.h"
#include "platform/panel_window.h"
#include "platform/pasteboard.h"
#include "platform/scheduler.h"
#include "platform/user_defaults.h"
#include "protection/protected_key.h"
#include "storage/store_state.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace zindle {

class CompanionsController final : public NotificationCenterDelegate {
public:
  struct CompanionState {
    ClipboardChangeObserver clipboardObserver;
    std::unique_ptr<Timer> clipboardPollTimer; // from the launch until the quit
    // Clipboard capture is paused while the system is asleep, locked or switched
    // away.
    bool clipboardSystemSuspended = false;

    // The countdown's end in milliseconds since 1970, mirrored in the user default
    // "timerDeadline"; the once-a-second due check; the notification center (made
    // at launch) and the scheduler over it (made on first use).
    std::optional<double> timerDeadline;
    std::unique_ptr<Timer> alertTimer;
    std::unique_ptr<SystemNotificationSchedulingCenter> notificationCenter;
    std::unique_ptr<NotificationScheduling> notificationScheduling;
    bool timerInAppSoundReady = false; // the page plays the timer's sound itself
    bool timerSoundEnabled = false;
    std::set<std::string> fired; // calendar items alerted in this run

    std::unique_ptr<ExchangeRates> exchangeRates; // made with the store

    bool clipboardReadPending = false; // a poll's read of the pasteboard is on its way
  };

  // The current clipboard text that may be taken into the history by hand, or why
  // not; given later (or never, when the controller is gone first).
  using ClipboardTextResult = std::variant<std::string, Failure>;
  using ClipboardTextCompletion = std::function<void(ClipboardTextResult)>;

  struct Services {
    NotificationPresenter& notifications;
    Clock& clock;
    Scheduler& scheduler;
    MainQueue& mainQueue;
    UserDefaults& defaults;
    Pasteboard& pasteboard;
    Application& application;
    HttpClient& exchangeRatesHttp; // JSON only, ten seconds a wait at most
  };

  // What the companion tools ask of the rest of the application.
  class Host {
  public:
    virtual ~Host() = default;
    virtual void jsEvent(std::string_view name, const Json& detail) = 0;
    virtual void publishState(bool replacingStore) = 0;
    virtual void replyWithState(const ReplyCallback& reply) const = 0;
    // The panel, once made; whether its page failed to load.
    virtual const PanelWindow* panel() const = 0;
    virtual bool pageLoadFailed() const = 0;
    virtual void showPanel() = 0;
    // The launcher button shows that something came due.
    virtual void setLauncherPending() = 0;
    // Whether the pasteboard at `changeCount` holds our own protected copy.
    virtual bool ownsProtectedClipboard(long changeCount) const = 0;
    virtual bool readWindowAvailable() const = 0;
    virtual void withProtectedKey(const std::string& reason, KeyCompletion completion) = 0;
  };

  CompanionsController(Services services, StoreState& store, Host& host);
  ~CompanionsController() override;
  CompanionsController(const CompanionsController&) = delete;
  CompanionsController& operator=(const CompanionsController&) = delete;

  const CompanionState& state() const { return state_; }
  CompanionState& state() { return state_; }

  // companions/reminders.cpp: the countdown timer and calendar reminders. The
  // center and the rate service are made at launch, over the store.
  void makeNotificationCenter();
  NotificationScheduling& notificationScheduling();
  void restoreTimer();
  void startAlertTimer();
  void checkDue();
  void scheduleCalendar();
  // The notification center's questions: the controller is its delegate.
  bool willPresent(const std::string& identifier) override;
  void didReceive(const std::string& identifier) override;
  // companions/rates_service.cpp: the rate service over the storage folder, its
  // host from the user default "exchangeRatesHost" or the build's.
  void makeExchangeRates();

  // companions/clipboard_capture_controller.cpp: the history takes what the user
  // copies while capture is on. The poll runs twice a second from the launch;
  // configuring brings the observer in line with the stored switch and the pause.
  void installClipboardCapture();
  void stopClipboardCapture(); // for the quit: the poll ends
  void configureClipboardCapture();
  void pollClipboardCapture();
  void resumeClipboardCapture();
  // The system sleeps, locks or switches away: capture pauses until it resumes.
  void suspendClipboardCapture();
  // The application's own copy at `changeCount` is not taken into the history.
  void ignoreOwnClipboardChange(long changeCount);
  void capturableClipboardText(ClipboardTextCompletion completion);
  // companions/clipboard_commands.cpp: "clipboardHistory" ({"action": "capture",
  // "remove", "clear" or "setEnabled", ...}): the sanitized state, or
  // {"requiresReplacement": true} when a full history would have to drop a clip.
  void clipboardHistoryCommand(const Json& payload, const ReplyCallback& reply);

private:
  // The store's state document, or an empty object while there is no store.
  const Json& stateDocument() const;
  std::weak_ptr<CompanionsController> weakSelf() const { return alive_; }

  void clipboardContentsArrived(const PasteboardContents& contents);
  void captureClipboardText(const std::string& text);
  void changeClipboardHistory(const Json& payload, const std::optional<std::string>& clipboardText,
                              const ReplyCallback& reply);

  std::shared_ptr<CompanionsController> alive_; // callbacks find nothing once it is gone
  Services services_;
  StoreState& store_;
  Host& host_;
  CompanionState state_;
};

} // namespace zindle
