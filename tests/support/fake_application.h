// An application whose activity the test sets and which records quit requests.
#pragma once

#include "platform/application.h"

#include <string>
#include <vector>

namespace zindle::test {

class FakeApplication : public Application {
public:
  bool isActive() const override { return active; }
  bool isHidden() const override { return hidden; }
  void terminate() override {
    ++terminateRequests;
    if (events)
      events->push_back("application.terminate");
  }
  void replyToApplicationShouldTerminate(bool quit) override { terminateReplies.push_back(quit); }

  bool active = true;
  bool hidden = false;
  int terminateRequests = 0;
  std::vector<bool> terminateReplies;
  std::vector<std::string>* events = nullptr;
};

} // namespace zindle::test
