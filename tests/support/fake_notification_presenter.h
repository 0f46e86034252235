// A notification presenter that keeps what it showed. Whether a server answers is
// `server`; the answers to checkServer wait on the main queue like the real ones.
// click(ID) is the user clicking the notification shown under ID.
#pragma once

#include "platform/main_queue.h"
#include "platform/notification_presenter.h"

#include <string>
#include <vector>

namespace zindle::test {

class FakeNotificationPresenter : public NotificationPresenter {
public:
  struct Shown {
    std::string identifier;
    std::string body;
    bool sound = false;
  };

  explicit FakeNotificationPresenter(MainQueue& mainQueue) : mainQueue_(mainQueue) {}
  ~FakeNotificationPresenter() override;

  void checkServer(std::function<void(bool available)> completion) override {
    ++serverChecks;
    mainQueue_.async(
        [completion = std::move(completion), available = server] { completion(available); });
  }
  void show(const std::string& identifier, const std::string& body, bool sound) override {
    shown.push_back({identifier, body, sound});
  }
  void setClickHandler(std::function<void(const std::string&)> handler) override {
    clickHandler_ = std::move(handler);
  }

  void click(const std::string& identifier) {
    if (clickHandler_)
      clickHandler_(identifier);
  }

  bool server = true;
  int serverChecks = 0;
  std::vector<Shown> shown;

private:
  MainQueue& mainQueue_;
  std::function<void(const std::string&)> clickHandler_;
};

} // namespace zindle::test
