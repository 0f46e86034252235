#include "app/app_delegate.h"

#include "support/app_harness.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

using test::Answers;
using test::AppHarness;

TEST(Dispatcher, AnUnknownCommandIsUnsupported) {
  AppHarness h;
  for (const char* command : {"", "SAVECARD", "saveCard ", "noSuchCommand"}) {
    Answers answers;
    h.app->handleCommand(command, Json::object(), answers.handler());
    EXPECT_FALSE(answers.only().result) << command;
    EXPECT_EQ(answers.only().error, "지원하지 않는 요청") << command;
  }
}

TEST(Dispatcher, EverythingIsRefusedWhileQuitting) {
  AppHarness h;
  h.app->shell().terminationPending = true;
  for (const char* command : {"appInfo", "saveCard", "noSuchCommand"}) {
    Answers answers;
    h.app->handleCommand(command, Json::object(), answers.handler());
    EXPECT_EQ(answers.only().error, "앱을 종료하는 중이에요.") << command;
  }

  // Also for the page, once its message has passed the bridge.
  EXPECT_EQ(h.post({{"method", "saveCard"}, {"epoch", h.app->shell().stateEpoch}}).error,
            "앱을 종료하는 중이에요.");
}

} // namespace
} // namespace zindle
