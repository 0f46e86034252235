/*
 * Keeps pending requests in an unsorted vector and polls the clock to find the ones that have come
 * due. Adding and removing edit the vector, and updateTimer then starts or drops the repeating
 * timer to match. The timer's fireDue takes the due requests out of the vector, asks the delegate
 * about each and hands it to the presenter. Callbacks stored outside the object hold alive_
 * weakly, so they do nothing once the destructor has reset it.
 */
#include "companions/system_notification_center.h"

#include <algorithm>

namespace zindle {
namespace {

constexpr Duration kLookInterval{1.0};

bool sooner(const SystemNotificationSchedulingCenter::Request& a,
            const SystemNotificationSchedulingCenter::Request& b) {
  // The order number breaks ties, so two requests with the same due time keep the order in which
  // they were added.
  return a.due < b.due || (a.due == b.due && a.order < b.order);
}

} // namespace

SystemNotificationSchedulingCenter::SystemNotificationSchedulingCenter(
    NotificationPresenter& presenter, Clock& clock, Scheduler& scheduler, MainQueue& mainQueue)
    : presenter_(presenter), clock_(clock), scheduler_(scheduler), mainQueue_(mainQueue),
      alive_(this, [](SystemNotificationSchedulingCenter*) {}) {
  presenter_.setClickHandler(
      [weak = std::weak_ptr<SystemNotificationSchedulingCenter>(alive_)](const std::string& id) {
        if (const auto self = weak.lock(); self && self->delegate_)
          self->delegate_->didReceive(id);
      });
}

SystemNotificationSchedulingCenter::~SystemNotificationSchedulingCenter() {
  // The token goes first: a timer tick, click or queued answer that runs after this finds nothing
  // to lock.
  alive_.reset();
  presenter_.setClickHandler(nullptr);
}

double SystemNotificationSchedulingCenter::now() const {
  return epochSeconds(clock_.now());
}

void SystemNotificationSchedulingCenter::authorize(std::function<void(bool granted)> completion) {
  presenter_.checkServer(std::move(completion));
}

void SystemNotificationSchedulingCenter::pendingIdentifiers(
    std::function<void(std::vector<std::string>)> completion) {
  // The table is read when the queued block runs, so the answer includes any add or remove made in
  // between.
  mainQueue_.async([weak = std::weak_ptr<SystemNotificationSchedulingCenter>(alive_),
                    completion = std::move(completion)] {
    const auto self = weak.lock();
    if (!self)
      return;
    std::vector<std::string> identifiers;
    for (const Request& request : self->requests_)
      identifiers.push_back(request.identifier);
    completion(std::move(identifiers));
  });
}

void SystemNotificationSchedulingCenter::remove(const std::vector<std::string>& identifiers) {
  std::erase_if(requests_, [&](const Request& request) {
    return std::find(identifiers.begin(), identifiers.end(), request.identifier) !=
           identifiers.end();
  });
  updateTimer();
}

void SystemNotificationSchedulingCenter::add(const std::string& identifier,
                                             const std::string& title, double delay, bool sound) {
  // Not a number, or less than a second: one second.
  if (!(delay >= 1))
    delay = 1;
  // Replacing also gives a new order number, so the request moves behind others due at the same
  // moment. With the clock at 1000, a delay of 0.2 becomes 1 and the request is due at 1001.
  std::erase_if(requests_,
                [&](const Request& request) { return request.identifier == identifier; });
  requests_.push_back(Request{identifier, title, now() + delay, sound, nextOrder_++});
  updateTimer();
}

std::vector<SystemNotificationSchedulingCenter::Request>
SystemNotificationSchedulingCenter::pending() const {
  std::vector<Request> sorted = requests_;
  std::sort(sorted.begin(), sorted.end(), sooner);
  return sorted;
}

void SystemNotificationSchedulingCenter::fireDue() {
  const double current = now();
  std::vector<Request> due;
  std::erase_if(requests_, [&](const Request& request) {
    // Due requests leave the table before the delegate hears of them, so a request it adds under
    // the same identifier is new and is not swept away here.
    if (!(request.due <= current))
      return false;
    due.push_back(request);
    return true;
  });
  updateTimer();
  std::sort(due.begin(), due.end(), sooner);

  const std::weak_ptr<SystemNotificationSchedulingCenter> weak = alive_;
  for (const Request& request : due) {
    bool sound = request.sound;
    // The delegate is asked first, so it hears of silent requests too; its answer can mute a sound
    // but not add one.
    if (delegate_)
      sound = delegate_->willPresent(request.identifier) && sound;
    // The delegate may have destroyed the center. The loop uses locals up to this test, and no
    // member may be touched once the token has expired.
    if (weak.expired())
      return;
    presenter_.show(request.identifier, request.title, sound);
  }
}

void SystemNotificationSchedulingCenter::updateTimer() {
  if (requests_.empty()) {
    timer_.reset();
    return;
  }
  // A running timer is kept, because restarting it on each add would let frequent adds push the
  // next look back again and again.
  if (timer_ && timer_->isValid())
    return;
  timer_ =
      scheduler_.scheduleTimer(kLookInterval, true, TimerMode::common,
                               [weak = std::weak_ptr<SystemNotificationSchedulingCenter>(alive_)] {
                                 if (const auto self = weak.lock())
                                   self->fireDue();
                               });
}

} // namespace zindle
