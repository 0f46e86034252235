/*
 * Exercises command dispatch both on a whole app, through AppHarness and handleCommand, and on a
 * bare BridgeRoutes table filled with small recording handlers. An Answers object collects the
 * replies to one command, and its only() reads the single reply expected. Together the tests fix
 * that a command is found by its exact name, that a name can be added once, and that an app that
 * is quitting refuses before it looks a command up.
 */
#include "app/app_delegate.h"

#include "bridge/dispatcher.h"
#include "bridge/panel_controller.h"
#include "support/app_harness.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zindle::dispatcher_test {
namespace {

using test::Answers;
using test::AppHarness;

TEST(Dispatcher, AnUnknownCommandIsUnsupported) {
  AppHarness h;
  // Two of these differ from saveCard only by case or a trailing space; names are neither folded
  // nor trimmed, so they end like a name nobody added.
  for (const char* command : {"", "SAVECARD", "saveCard ", "noSuchCommand"}) {
    Answers answers;
    h.app->handleCommand(command, Json::object(), answers.handler());
    EXPECT_FALSE(answers.only().result) << command;
    EXPECT_EQ(answers.only().error, "지원하지 않는 요청") << command;
  }
}

TEST(Dispatcher, ARouteIsFoundByItsExactNameAndAddedOnce) {
  BridgeRoutes routes;
  std::vector<std::string> ran;
  // Makes a handler that notes its name in ran and replies with it. The name is copied into the
  // inner lambda because the parameter is gone by the time a route runs.
  const auto handler = [&ran](const std::string& name) {
    return [&ran, name](const Json&, const ReplyCallback& reply) {
      ran.push_back(name);
      reply(Json(name), std::nullopt);
    };
  };
  routes.add("save", BridgeRoutes::epochGuarded, handler("save"));
  routes.add("show", BridgeRoutes::reveal, handler("show"));
  routes.add("both", BridgeRoutes::epochGuarded | BridgeRoutes::reveal, handler("both"));
  routes.add("plain", BridgeRoutes::none, handler("plain"));
  // The failed add must leave the first handler in place: dispatching save below still answers
  // "save", not "again". The null handler likewise leaves no route named empty.
  EXPECT_THROW(routes.add("save", BridgeRoutes::none, handler("again")), std::logic_error);
  EXPECT_THROW(routes.add("empty", BridgeRoutes::none, nullptr), std::logic_error);

  // Flags combine as bits, so both is listed under each of its two flags. The lists follow the
  // order of adding, not the alphabet.
  EXPECT_EQ(routes.commands(BridgeRoutes::epochGuarded),
            (std::vector<std::string>{"save", "both"}));
  EXPECT_EQ(routes.commands(BridgeRoutes::reveal), (std::vector<std::string>{"show", "both"}));
  EXPECT_FALSE(routes.has("plain", BridgeRoutes::epochGuarded));
  EXPECT_FALSE(routes.has("Save", BridgeRoutes::epochGuarded));

  for (const char* command : {"save", "show", "plain", "Save", "empty", ""}) {
    Answers answers;
    routes.dispatch(command, Json::object(), answers.handler());
    // The expected answer follows the table's own lookup; the check of ran after the loop then
    // pins which names were really known.
    const bool known = routes.find(command) != nullptr;
    EXPECT_EQ(answers.only().result, known ? std::optional<Json>(command) : std::nullopt)
        << command;
    EXPECT_EQ(answers.only().error,
              known ? std::nullopt : std::optional<std::string>("지원하지 않는 요청"))
        << command;
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"save", "show", "plain"}));
}

TEST(Dispatcher, EverythingIsRefusedWhileQuitting) {
  AppHarness h;
  // The flag is tested ahead of the lookup, so even noSuchCommand gets the quitting text and not
  // the unsupported one.
  h.app->shell().terminationPending = true;
  for (const char* command : {"appInfo", "saveCard", "noSuchCommand"}) {
    Answers answers;
    h.app->handleCommand(command, Json::object(), answers.handler());
    EXPECT_EQ(answers.only().error, "앱을 종료하는 중이에요.") << command;
  }

  // Also for the page, once its message has passed the bridge.
  EXPECT_EQ(h.post({{"method", "saveCard"}, {"epoch", h.app->panel().state().stateEpoch}}).error,
            "앱을 종료하는 중이에요.");
}

} // namespace
} // namespace zindle::dispatcher_test
