/*
 * Follows a script message from the page through the bridge to a handler, and the answer back. On
 * the way in the sending view, its frame, the page address and the shape of the body are vetted;
 * beyond that, guarded commands need the current epoch, and reveals are refused while the native
 * list is in use. On the way out makeBridgeReply wraps the page's callback, lets one answer
 * through, and replaces a late one by an error if its premise is gone. The tests read from the
 * error text how far a message came.
 */
#include "app/message_bridge.h"

#include "app/app_delegate.h"
#include "base/file_url.h"
#include "bridge/panel_controller.h"
#include "support/app_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

namespace zindle::message_bridge_test {
namespace {

namespace fs = std::filesystem;
using test::Answer;
using test::Answers;
using test::AppHarness;

// No route is named ping, so this text shows that a message passed the vetting and reached the
// dispatcher, while kBridgeRefusal shows that it was stopped before.
const std::string kUnsupported = "지원하지 않는 요청";

Json message(const std::string& method, Json payload = Json::object()) {
  return {{"method", method}, {"payload", std::move(payload)}};
}

// Resources with a front end page, reached through a link to the folder, beside a
// second page and a link to the first.
struct LinkedResources {
  // Runs after the members below have their values, so the paths are ready to use here.
  LinkedResources() {
    fs::create_directories(real / "web");
    std::ofstream(real / "web/index.html") << "<!doctype html>";
    std::ofstream(real / "web/other.html") << "<!doctype html>";
    // The target is relative to the folder holding the link, so alias.html leads to the index.html
    // beside it, whether reached through real or through linked.
    fs::create_symlink("index.html", real / "web/alias.html");
    fs::create_directory_symlink(real, linked);
  }
  // Has to stay the first member: members are initialized in the order of declaration, and both
  // paths below are built from it.
  test::TempDir temp;
  fs::path real = temp / "real";
  fs::path linked = temp / "linked";
};

struct VettingCase {
  std::string name;
  bool otherView = false;
  bool mainFrame = true;
  std::optional<std::string> url; // relative to the resources; nothing keeps the page's
  Json body;
  std::string error;
};

// The address is judged by the file it leads to, so the linked folder and alias.html pass as the
// page, while a query on the right file is refused. A body must be an object with a string method,
// but a payload of the wrong type does not stop it: the array and string payloads reach the
// dispatcher.
TEST(MessageBridge, VetsTheSenderThePageAndTheBodyBeforeAnything) {
  LinkedResources resources;
  // Spelled through the real folder, while the app below is given the linked one, so even the
  // first row passes only if both spellings count as the same page.
  const std::string realPage = fileUrlOf(resources.real / "web/index.html");
  const std::vector<VettingCase> cases = {
      {"the page itself", false, true, std::nullopt, message("ping"), kUnsupported},
      {"the page through the linked folder", false, true,
       fileUrlOf(resources.linked / "web/index.html"), message("ping"), kUnsupported},
      {"a link to the page", false, true, "web/alias.html", message("ping"), kUnsupported},
      {"another view", true, true, std::nullopt, message("ping"), kBridgeRefusal},
      {"a subframe of the page", false, false, std::nullopt, message("ping"), kBridgeRefusal},
      {"another page", false, true, "web/other.html", message("ping"), kBridgeRefusal},
      {"the page with a query", false, true, realPage + "?x=1", message("ping"), kBridgeRefusal},
      {"a remote page", false, true, "https://example.com/web/index.html", message("ping"),
       kBridgeRefusal},
      {"no frame URL", false, true, "", message("ping"), kBridgeRefusal},
      {"a string body", false, true, std::nullopt, "{\"method\":\"ping\"}", kBridgeRefusal},
      {"an unreadable body", false, true, std::nullopt, Json(Json::value_t::discarded),
       kBridgeRefusal},
      {"a numeric method", false, true, std::nullopt, {{"method", 7}}, kBridgeRefusal},
      {"no method", false, true, std::nullopt, {{"payload", Json::object()}}, kBridgeRefusal},
      {"an array payload",
       false,
       true,
       std::nullopt,
       {{"method", "ping"}, {"payload", {1, 2}}},
       kUnsupported},
      {"a string payload",
       false,
       true,
       std::nullopt,
       {{"method", "ping"}, {"payload", "x"}},
       kUnsupported},
  };

  for (const VettingCase& c : cases) {
    AppHarness h([&](test::FakePlatform& f) { f.bundle.resources = resources.linked; });
    // Shares the panel and the queue with the app's own view, so the view's identity is all that
    // sets the row using it apart.
    test::FakeWebView other(h.app->panel(), h.fakes.mainQueue);
    test::FakeWebView& sender = c.otherView ? other : h.web();
    std::optional<std::string> url = realPage;
    // The case's url is read in one of three ways: empty means the frame has no address, a text
    // with a colon is a full URL used as it stands, and the rest is a path under the linked
    // resources, as with web/other.html.
    if (c.url && c.url->empty())
      url.reset();
    else if (c.url)
      url = c.url->find(':') == std::string::npos ? fileUrlOf(resources.linked / *c.url) : *c.url;

    Answers answers;
    ScriptMessage sent{&sender, c.mainFrame, url, c.body};
    // Called directly and not through post, so that the view, the frame and the address can each
    // be chosen.
    h.app->panel().userContentController(sent, answers.handler());
    // An answer may come by way of the main queue, so the queue is drained before the answers are
    // counted.
    h.fakes.mainQueue.runAll();

    ASSERT_EQ(answers.count(), 1u) << c.name;
    EXPECT_FALSE(answers.only().result) << c.name;
    EXPECT_EQ(answers.only().error, c.error) << c.name;
  }
}

TEST(MessageBridge, RefusesEverythingWithoutTheFrontEndPage) {
  // This folder has no web/index.html to compare a sender with, and then nothing passes, not even
  // a message from the app's own view.
  AppHarness h([](test::FakePlatform& f) { f.bundle.resources = f.home / "empty"; });
  EXPECT_EQ(h.post(message("ping")).error, kBridgeRefusal);
}

TEST(MessageBridge, EpochGuardedCommandsMustCarryTheCurrentEpoch) {
  struct Case {
    std::string name;
    std::string method;
    std::optional<Json> epoch;        // nothing: no "epoch" key
    std::optional<std::string> error; // past the bridge, the handler's answer
  };
  AppHarness h;
  const std::string current = h.app->panel().state().stateEpoch;
  std::string lowered = current;
  // The cast matters, since tolower is undefined for a negative char. The lowered copy then shows
  // that epochs are compared character by character, case included.
  for (char& c : lowered)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The rows with the current epoch carry an empty payload, so the guarded handlers turn them down
  // with texts of their own; such a text is the proof that the epoch was accepted.
  const std::vector<Case> cases = {
      {"absent", "saveCard", std::nullopt, kStaleEpochRefusal},
      {"a number", "saveCard", 1, kStaleEpochRefusal},
      {"stale", "saveCard", "00000000-0000-4000-8000-000000000000", kStaleEpochRefusal},
      {"in another case", "deleteCards", lowered, kStaleEpochRefusal},
      {"current", "saveCard", current, "보호 카드는 이 컴퓨터 창에서 편집해주세요."},
      {"current, another guarded command", "cardGroups", current, "그룹 작업이 올바르지 않아요."},
      {"unguarded, stale", "appInfo", "stale", std::nullopt},
      {"unguarded, none", "appInfo", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Json body = message(c.method);
    // Without an epoch the key is left out altogether, which is not the same as sending null.
    if (c.epoch)
      body["epoch"] = *c.epoch;
    // Compared again after the post, so a handler that changed something before its message was
    // refused would be noticed.
    const Json before = h.app->state();
    EXPECT_EQ(h.post(body).error, c.error) << c.name;
    EXPECT_EQ(h.app->state(), before) << c.name;
  }

  // Every route the table marks guarded, with a stale epoch.
  const std::vector<std::string> guarded =
      h.app->bridgeRoutes().commands(BridgeRoutes::epochGuarded);
  // With an empty list the loop below would pass without checking anything.
  EXPECT_FALSE(guarded.empty());
  for (const std::string& method : guarded) {
    Json body = message(method);
    body["epoch"] = "stale";
    const Json before = h.app->state();
    EXPECT_EQ(h.post(body).error, kStaleEpochRefusal) << method;
    EXPECT_EQ(h.app->state(), before) << method;
  }
}

TEST(MessageBridge, RevealCommandsAreRefusedWhileTheNativeListIsInUse) {
  AppHarness h; // no theme: the native list
  for (const char* method : {"revealProtectedCard", "revealAllProtectedCards"})
    EXPECT_EQ(h.post(message(method, {{"id", "A"}})).error, kRevealInNativeListRefusal) << method;

  h.setTheme("pink");
  // With a theme set the same command gets through and answers with a list, empty here.
  EXPECT_EQ(h.post(message("revealAllProtectedCards")).result, Json::array());
}

TEST(MessageBridge, ALateAnswerIsWithdrawnWhenItsPremiseIsGone) {
  AppHarness h;
  h.setTheme("pink");

  // A reveal answered after the native list came into use.
  Answers reveal;
  // The second argument marks a reveal. Both wrappers are made under pink and answered under mono,
  // so the check has to take place when the answer arrives, not when the wrapper is made.
  ReplyCallback revealReply = makeBridgeReply(h.app->weakSelf(), true, reveal.handler());
  ReplyCallback revealTextReply = makeBridgeReply(h.app->weakSelf(), true, reveal.handler());
  h.setTheme("mono");
  revealReply(Json{{"value", "secret"}}, std::nullopt);
  // A reply may also be given as finished JSON text. That route needs the same check, or the
  // secret would reach the page through it.
  ASSERT_TRUE(revealTextReply.takesJsonText());
  revealTextReply.answerJsonText(R"({"value":"secret"})");
  ASSERT_EQ(reveal.count(), 2u);
  for (const Answer& answer : reveal.all()) {
    EXPECT_EQ(answer.error, kThemeChangedText);
    EXPECT_FALSE(answer.result);
  }

  // Any other answer passes as it is, success or failure alike.
  Answers plain;
  makeBridgeReply(h.app->weakSelf(), false, plain.handler())(Json{{"ok", true}}, std::nullopt);
  makeBridgeReply(h.app->weakSelf(), false, plain.handler())(std::nullopt, "실패");
  makeBridgeReply(h.app->weakSelf(), false, plain.handler()).answerJsonText(R"({"ok":1})");
  ASSERT_EQ(plain.count(), 3u);
  EXPECT_EQ(plain.all()[0].result, (Json{{"ok", true}}));
  EXPECT_FALSE(plain.all()[0].error);
  EXPECT_EQ(plain.all()[1].error, "실패");
  // Text is handed on as text, not parsed into a result.
  EXPECT_EQ(plain.all()[2].text, R"({"ok":1})");

  // Answers arriving after the controller went away.
  Answers late;
  ReplyCallback lateReply = makeBridgeReply(h.app->weakSelf(), false, late.handler());
  ReplyCallback lateReveal = makeBridgeReply(h.app->weakSelf(), true, late.handler());
  ReplyCallback lateText = makeBridgeReply(h.app->weakSelf(), false, late.handler());
  // The wrappers hold only a weak reference, so this ends the app although three of them remain.
  // The missing controller is reported for the reveal as well, where no theme is left to ask
  // about.
  h.app.reset();
  lateReply(Json(true), std::nullopt);
  lateReveal(Json(true), std::nullopt);
  lateText.answerJsonText("true");
  ASSERT_EQ(late.count(), 3u);
  for (const Answer& answer : late.all())
    EXPECT_EQ(answer.error, kControllerGoneText);
}

TEST(MessageBridge, AHandlerThatAnswersTwiceReachesThePageOnce) {
  AppHarness h;
  Answers answers;
  ReplyCallback reply = makeBridgeReply(h.app->weakSelf(), false, answers.handler());
  // The first answer uses up the reply, whatever its form: after the value 1 neither a value, an
  // error nor JSON text gets through. Further down, text given first shuts out a later value in
  // the same way.
  reply(Json(1), std::nullopt);
  reply(Json(2), std::nullopt);
  reply(std::nullopt, "again");
  reply.answerJsonText("3");
  EXPECT_EQ(answers.only().result, Json(1));

  Answers textFirst;
  ReplyCallback textReply = makeBridgeReply(h.app->weakSelf(), false, textFirst.handler());
  textReply.answerJsonText("1");
  textReply(Json(2), std::nullopt);
  EXPECT_EQ(textFirst.only().text, "1");
}

} // namespace
} // namespace zindle::message_bridge_test
