// CompanionsController owns the companion tools: the countdown timer and calendar
// reminders with the notification center under them, the exchange-rate service,
// and the clipboard history's automatic capture and commands. It reaches the page
// and the panel through the panel's controller and protected content through
// protection and the read leases; the launcher through its Host.
#pragma once

#include "base/failure.h"
#include "base/json.h"
#include "bridge/panel_controller.h"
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
#include "protection/protection_controller.h"
#include "protection/read_access.h"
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

  // The launcher, which the companion tools may not reach themselves.
  class Host {
  public:
    virtual ~Host() = default;
    // The launcher button shows that something came due.
    virtual void setLauncherPending() = 0;
  };

  CompanionsController(Services services, StoreState& store, PanelController& panel,
                       ReadAccess& reads, ProtectionController& protection, Host& host);
  ~CompanionsController() override;
  CompanionsController(const CompanionsController&) = delete;
  CompanionsController& operator=(const CompanionsController&) = delete;

  const CompanionState& state() const { return state_; }
  // Tests only: production code changes the tools through the methods below.
  CompanionState& stateForTesting() { return state_; }

  // companions/reminders.cpp: the countdown timer and calendar reminders. The
  // center and the rate service are made at launch, over the store.
  void makeNotificationCenter();
  NotificationScheduling& notificationScheduling();
  void restoreTimer();
  void startAlertTimer();
  void checkDue();
  void scheduleCalendar();
  // "timer" ({"sound", "inAppSoundReady", "deadline" (milliseconds since 1970),
  // "completed"}): always true.
  void timerCommand(const Json& payload, const ReplyCallback& reply);
  // The notification center's questions: the controller is its delegate.
  bool willPresent(const std::string& identifier) override;
  void didReceive(const std::string& identifier) override;
  // companions/rates_service.cpp: the rate service over the storage folder, its
  // host from the user default "exchangeRatesHost" or the build's.
  void makeExchangeRates();
  // "exchangeRates" ({"refresh"}): the rate table, later or at once, or the failure
  // text.
  void exchangeRatesCommand(const Json& payload, const ReplyCallback& reply);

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
  // "clipboard": the clipboard's text where the history could take it, answered
  // once it is read.
  void clipboardCommand(const Json& payload, const ReplyCallback& reply);

private:
  const Json& stateDocument() const { return zindle::stateDocument(store_); }
  std::weak_ptr<CompanionsController> weakSelf() const { return alive_; }

  void clipboardContentsArrived(const PasteboardContents& contents);
  // Queues the capture of a copied text behind what changes the store; stores it
  // when its turn comes.
  void captureClipboardText(const std::string& text);
  void storeClipboardText(const std::string& text);
  // From work that holds the store.
  void changeClipboardHistory(const Json& payload, const std::optional<std::string>& clipboardText,
                              const ReplyCallback& reply);
  // The end of a history change: the observer, the capture's switch, the answer.
  void clipboardHistoryChanged(const std::string& action, const ReplyCallback& reply);
  // The completion of a store change that answers a failure, else publishes the
  // state and goes on with `next`.
  StoreDone published(const ReplyCallback& reply, std::function<void(CompanionsController&)> next);

  std::shared_ptr<CompanionsController> alive_; // callbacks find nothing once it is gone
  Services services_;
  StoreState& store_;
  PanelController& panel_;
  ReadAccess& reads_;
  ProtectionController& protection_;
  Host& host_;
  CompanionState state_;
};

} // namespace zindle
