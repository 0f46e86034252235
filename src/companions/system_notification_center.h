// SystemNotificationSchedulingCenter is the application's own notification center:
// a table of pending requests, each due at a wall-clock time, shown through the
// desktop's NotificationPresenter when that time has come. While it holds requests
// it looks at the clock once a second (common mode, so menus and dialogs do not hold
// it back); a request is shown at the first look at or after its time, so a sleep or
// a clock set forward skips none, and a clock set back delays them. Permission is
// the presence of a notification server. Nothing survives the process. Main thread
// only; its answers come on a later turn of the main queue.
#pragma once

#include "companions/notification_scheduling.h"
#include "platform/clock.h"
#include "platform/main_queue.h"
#include "platform/notification_presenter.h"
#include "platform/scheduler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zindle {

// Hears what the center shows and what the user clicks, on the main thread.
class NotificationCenterDelegate {
public:
  virtual ~NotificationCenterDelegate() = default;

  // A request falls due and is about to be shown; whether it may sound (a request
  // added without sound never does).
  virtual bool willPresent(const std::string& identifier) = 0;
  virtual void didReceive(const std::string& identifier) = 0;
};

class SystemNotificationSchedulingCenter final : public NotificationSchedulingCenter {
public:
  struct Request {
    std::string identifier;
    std::string title;
    double due = 0; // seconds since 1970
    bool sound = false;
    std::uint64_t order = 0; // among requests due at the same moment, the older first
  };

  SystemNotificationSchedulingCenter(NotificationPresenter& presenter, Clock& clock,
                                     Scheduler& scheduler, MainQueue& mainQueue);
  ~SystemNotificationSchedulingCenter() override;
  SystemNotificationSchedulingCenter(const SystemNotificationSchedulingCenter&) = delete;
  SystemNotificationSchedulingCenter& operator=(const SystemNotificationSchedulingCenter&) = delete;

  void setDelegate(NotificationCenterDelegate* delegate) { delegate_ = delegate; }

  void authorize(std::function<void(bool granted)> completion) override;
  void pendingIdentifiers(std::function<void(std::vector<std::string>)> completion) override;
  void remove(const std::vector<std::string>& identifiers) override;
  // A pending request of the same identifier is replaced.
  void add(const std::string& identifier, const std::string& title, double delay,
           bool sound) override;

  // The pending requests, soonest first.
  std::vector<Request> pending() const;
  // Shows what is due now; the once-a-second look.
  void fireDue();

private:
  double now() const;
  void updateTimer();

  NotificationPresenter& presenter_;
  Clock& clock_;
  Scheduler& scheduler_;
  MainQueue& mainQueue_;
  NotificationCenterDelegate* delegate_ = nullptr;
  std::vector<Request> requests_;
  std::uint64_t nextOrder_ = 0;
  std::unique_ptr<Timer> timer_;
  std::shared_ptr<SystemNotificationSchedulingCenter> alive_;
};

} // namespace zindle
