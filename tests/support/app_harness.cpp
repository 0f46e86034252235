/*
 * Launches an AppDelegate over the fakes and lets a test speak to it as the page would. A post
 * hands the web view a body with a recorder's handlers, drains the main queue and returns the one
 * answer recorded. The launch and setTheme both wait in landed, so a test goes on from a store
 * with no write in flight.
 */
#include "support/app_harness.h"

#include <gtest/gtest.h>

namespace zindle::test {

ScriptReplyHandler Answers::handler() {
  // Both handlers hold a bare pointer to this recorder, so it must stay alive and in place until
  // the last reply.
  return ScriptReplyHandler(
      [this](std::optional<Json> result, std::optional<std::string> error) {
        answers_.push_back({std::move(result), std::move(error), std::nullopt});
        if (onAnswer)
          onAnswer();
      },
      [this](const std::string& jsonText) {
        answers_.push_back({parseJson(jsonText), std::nullopt, jsonText});
        if (onAnswer)
          onAnswer();
      });
}

Answer Answers::only() const {
  EXPECT_EQ(answers_.size(), 1u);
  // EXPECT_EQ notes the failure but does not stop the test, so an empty list still needs an answer
  // to return.
  return answers_.empty() ? Answer{} : answers_.front();
}

AppHarness::AppHarness(const std::function<void(FakePlatform&)>& prepare) {
  if (prepare)
    prepare(fakes);
  app = std::make_unique<AppDelegate>(fakes.platform());
  app->applicationDidFinishLaunching();
  EXPECT_TRUE(app->store().cards) << "the launch failed";
  EXPECT_NE(fakes.web(), nullptr) << "the launch made no web view";
  // The launch's sweep of the folder is a store write of its own.
  landed();
  // A test sees only the scripts it caused, not the launch's greeting of the page.
  if (FakeWebView* view = fakes.web())
    view->evaluated.clear();
}

AppHarness::~AppHarness() = default;

void AppHarness::landed() {
  const StoreWrites* writes = app->store().writes.get();
  EXPECT_TRUE(fakes.mainQueue.turnUntil([writes] { return !writes || !writes->busy(); }))
      << "a store write did not land";
}

FakeWebView& AppHarness::web() const {
  return *fakes.web();
}

CardStore& AppHarness::cards() const {
  return *app->store().cards;
}

void AppHarness::setTheme(const std::string& theme) {
  cards().savePreferences({{"settings", {{"theme", theme}}}});
  landed();
}

Answer AppHarness::post(const Json& body) {
  Answers answers;
  web().post(body, answers.handler());
  fakes.mainQueue.runAll();
  return answers.only();
}

} // namespace zindle::test
