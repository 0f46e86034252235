// An application whose activity the test sets and which records quit requests.
// With a delegate, a quit request asks it first, as the real application does; the
// replies it is given are recorded (and reported through `onReply`).
#pragma once

#include "platform/application.h"

#include <functional>
#include <string>
#include <vector>

namespace zindle::test {

class FakeApplication : public Application {
public:
  ~FakeApplication() override;
  bool isActive() const override { return active; }
  bool isHidden() const override { return hidden; }
  void terminate() override {
    ++terminateRequests;
    if (events)
      events->push_back("application.terminate");
    if (delegate && delegate->applicationShouldTerminate() == TerminateReply::now)
      replyToApplicationShouldTerminate(true);
  }
  void replyToApplicationShouldTerminate(bool quit) override {
    terminateReplies.push_back(quit);
    if (events)
      events->push_back(quit ? "application.reply true" : "application.reply false");
    if (onReply)
      onReply(quit);
  }

  bool active = true;
  bool hidden = false;
  int terminateRequests = 0;
  std::vector<bool> terminateReplies;
  std::vector<std::string>* events = nullptr;
  ApplicationDelegate* delegate = nullptr;
  std::function<void(bool)> onReply;
};

} // namespace zindle::test
