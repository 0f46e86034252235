// What protection tells the parts of the application that show or hold protected
// content: each withdraws what it holds when the protected cards lock or a read
// lease ends. The application registers them in order (the native list, the card
// windows, the files), and that order is the order they hear each event in.
// Main thread only.
#pragma once

#include "protection/read_sessions.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zindle {

enum class ProtectedLockReason { manual, hidden, system, inactive, expired };

class ProtectedContentObserver {
public:
  virtual ~ProtectedContentObserver() = default;
  // The lock starts, before any lease ends: nothing revealed stays, no ordinary
  // editor stays open.
  virtual void lockBegins(ProtectedLockReason) {}
  // The leases, the gate, the pending request and the editors' permissions are gone.
  virtual void locked(ProtectedLockReason) {}
  // These leases ended; what they revealed goes before anything is shown again.
  virtual void readLeasesRevoked(const std::vector<ProtectedReadSessions::Revoked>&) {}
  // One ended lease: what it opened outside the page closes.
  virtual void readLeaseClosed(const std::string& /*leaseID*/) {}
  // The edit leases of these protected editors ended (by window token).
  virtual void protectedEditorsEnded(const std::set<std::string>& /*windowTokens*/) {}
  // An authentication ended with the panel available and the application in
  // front: what its dialog covered comes forward.
  virtual void authenticationFinished() {}
};

class ProtectedContentObservers {
public:
  // Removes its observer when destroyed.
  class Registration {
  public:
    Registration(ProtectedContentObservers& list, ProtectedContentObserver& observer)
        : list_(&list), observer_(&observer) {}
    Registration(Registration&& other) noexcept
        : list_(std::exchange(other.list_, nullptr)), observer_(other.observer_) {}
    Registration& operator=(Registration&&) = delete;
    Registration(const Registration&) = delete;
    ~Registration() {
      if (list_)
        std::erase(list_->observers_, observer_);
    }

  private:
    ProtectedContentObservers* list_;
    ProtectedContentObserver* observer_;
  };

  [[nodiscard]] Registration add(ProtectedContentObserver& observer) {
    observers_.push_back(&observer);
    return Registration(*this, observer);
  }

  // Calls `event` on each observer in registration order.
  template <class Event> void notify(const Event& event) const {
    for (ProtectedContentObserver* observer : observers_)
      event(*observer);
  }

private:
  std::vector<ProtectedContentObserver*> observers_;
};

} // namespace zindle
