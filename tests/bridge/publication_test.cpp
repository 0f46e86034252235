/*
 * Changes the cards through the panel and checks what then reaches the page and whoever asked. A
 * mutation saves through the store, then replaces the bootstrap script, sends the state event to
 * the page and only then answers; a failed one just answers with its error. The fake web view
 * keeps the standing user scripts apart from the evaluated ones, so the tests can tell what a
 * newly loaded page would start from and what the open page was told. Later tests cover a replaced
 * store, cleanup warnings and the moment an event's completion runs.
 */
#include "app/app_delegate.h"

#include "base/failure.h"
#include "bridge/page_scripts.h"
#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"
#include "support/app_harness.h"
#include "support/faulty_file_system.h"
#include "support/page_events.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zindle::publication_test {
namespace {

using test::AppHarness;

Json memo(const std::string& id, const std::string& title = "메모") {
  return {{"id", id}, {"type", "text"}, {"title", title}, {"value", ""}};
}

// The event a script dispatches: {"name", "detail"}.
Json eventOf(const std::string& script) {
  // A fatal gtest assertion needs a function that returns void, so a script that is no page event
  // is reported with its text here and yields a null Json.
  const std::optional<test::PageEvent> event = test::pageEventOf(script);
  EXPECT_TRUE(event) << script;
  if (!event)
    return Json();
  return {{"name", event->name}, {"detail", event->detail}};
}

struct Recorded : AppHarness {
  // The web view and the reply callback append to one vector, which is what makes their relative
  // order visible. The pointer is set after the base has launched the app, so the launch's own
  // bootstrap script is not in the list.
  Recorded() { web().events = &events; }

  ReplyCallback reply() {
    return [this](std::optional<Json> result, std::optional<std::string> error) {
      events.push_back("reply");
      answers.push_back({std::move(result), std::move(error), std::nullopt});
    };
  }

  std::vector<std::string> events;
  std::vector<test::Answer> answers;
};

TEST(Publication, AMutationPublishesBeforeItReplies) {
  Recorded h;
  // The store gets the panel's own `done`, and calling it is what leads to the publication and the
  // reply.
  h.app->panel().mutation(h.reply(), [&](StoreDone done) {
    h.cards().upsertUnprotected(memo("A", "첫 카드"), std::nullopt, std::nullopt, done);
  });

  // The bootstrap script is replaced before the open page is told, and the reply comes last, so a
  // requester never hears of a state that is not yet published.
  EXPECT_EQ(h.events, (std::vector<std::string>{"web.userScript", "web.evaluate", "reply"}));
  const Json event = eventOf(h.web().evaluated.back());
  EXPECT_EQ(event["name"], "quovin-state");
  ASSERT_EQ(h.answers.size(), 1u);
  EXPECT_FALSE(h.answers[0].error);
  // The reply's value and the event's detail are the same sanitized state, so the page may take
  // either.
  EXPECT_EQ(h.answers[0].result, event["detail"]);
  EXPECT_EQ(event["detail"], h.cards().sanitizedState());
  EXPECT_EQ(h.web().userScripts,
            std::vector<std::string>{
                bootstrapScript(h.cards().sanitizedState(), h.app->panel().state().stateEpoch)});

  // A reply that takes JSON text is given the text the event carried.
  std::optional<std::string> text;
  // This callback has two forms, one for a value and one for JSON text. When the text form is
  // present it alone is called, and the first lambda fails the test if it runs.
  h.app->panel().mutation(ReplyCallback([](auto, auto) { ADD_FAILURE() << "answered as a value"; },
                                        [&](const std::string& jsonText) { text = jsonText; }),
                          [&](StoreDone done) {
                            // The quotes in the title need escaping, so the text must come through
                            // both the reply and the event script without being escaped twice or
                            // losing a backslash.
                            h.cards().upsertUnprotected(memo("B", "둘째 \"카드\""), std::nullopt,
                                                        std::nullopt, done);
                          });
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, toJsonText(h.cards().sanitizedState()));
  EXPECT_EQ(parseJson(*text), eventOf(h.web().evaluated.back())["detail"]);
}

TEST(Publication, AFailedMutationRepliesItsErrorAndPublishesNothing) {
  Recorded h;
  // The launch has already installed a bootstrap script, so unchanged is the right check for it,
  // while the evaluated list can simply be empty.
  const auto scriptsBefore = h.web().userScripts;
  // Two of the bodies throw without calling `done`, one with the vault's failure and one with a
  // plain runtime_error; either way the exception's message becomes the reply's error. The third
  // asks the store for an id it does not hold.
  h.app->panel().mutation(h.reply(), [](StoreDone) { throw Vault::failure("카드 형식 오류"); });
  h.app->panel().mutation(h.reply(), [](StoreDone) { throw std::runtime_error("other"); });
  h.app->panel().mutation(h.reply(),
                          [&](StoreDone done) { h.cards().setPinned("none", true, done); });

  EXPECT_EQ(h.events, (std::vector<std::string>{"reply", "reply", "reply"}));
  ASSERT_EQ(h.answers.size(), 3u);
  EXPECT_FALSE(h.answers[0].result);
  EXPECT_EQ(h.answers[0].error, "카드 형식 오류");
  EXPECT_EQ(h.answers[1].error, "other");
  EXPECT_EQ(h.answers[2].error, "카드를 찾지 못했어요.");
  EXPECT_TRUE(h.web().evaluated.empty());
  EXPECT_EQ(h.web().userScripts, scriptsBefore);
}

TEST(Publication, AReplacedStoreIsAnnouncedWithItsNewEpoch) {
  AppHarness h;
  // Setting the epoch by hand stands for the replacement of the store. The `true` passed to
  // publishState selects the import event, whose detail carries the epoch beside the state, where
  // the ordinary event carries the state alone.
  h.app->panel().stateForTesting().stateEpoch = "A5F0C3E1-0000-4000-8000-000000000001";
  h.app->panel().publishState(true);

  ASSERT_EQ(h.web().evaluated.size(), 1u);
  const Json event = eventOf(h.web().evaluated[0]);
  EXPECT_EQ(event["name"], "quovin-import");
  EXPECT_EQ(event["detail"], (Json{{"state", h.cards().sanitizedState()},
                                   {"epoch", "A5F0C3E1-0000-4000-8000-000000000001"}}));
  // A page loaded afterwards starts from the bootstrap script, so that has to name the new epoch
  // too.
  EXPECT_NE(h.web().userScripts.at(0).find("A5F0C3E1-0000-4000-8000-000000000001"),
            std::string::npos);
}

TEST(Publication, TheBootstrapStaysOneScriptReflectingTheLastPublication) {
  AppHarness h;
  for (int i = 0; i < 3; ++i) {
    // Saving directly through the store publishes nothing: three rounds add three replacements to
    // the launch's one, which gives the 4 below.
    h.cards().upsertUnprotected(memo("card" + std::to_string(i)));
    h.app->panel().publishState(false);
  }
  EXPECT_EQ(h.web().userScripts,
            std::vector<std::string>{
                bootstrapScript(h.cards().sanitizedState(), h.app->panel().state().stateEpoch)});
  EXPECT_EQ(h.web().userScriptReplacements, 4); // the launch, then each publication
}

TEST(Publication, ACleanupWarningFollowsEveryPublication) {
  // Declared before the harness, which keeps a pointer to it, so that it is destroyed after the
  // harness.
  test::FaultyFileSystem faulty;
  AppHarness h([&](test::FakePlatform& fakes) { fakes.fileSystem = &faulty; });
  const std::string data = "attachment";
  const std::vector<std::uint8_t> bytes(data.begin(), data.end());
  h.cards().upsertUnprotected(
      {{"id", "F"}, {"type", "file"}, {"title", "파일"}, {"value", "a.txt"}}, SecretBytes(bytes));
  // Set only after the file card is stored. The memo saved next under the same id "F" leaves the
  // old attachment without a card, and removing it is the step that fails.
  faulty.failAt("unlink", EACCES);
  std::vector<test::Answer> answers;
  h.app->panel().mutation(
      [&](auto result, auto error) {
        answers.push_back({result, error, std::nullopt});
      },
      [&](StoreDone done) {
        h.cards().upsertUnprotected(memo("F"), std::nullopt, std::nullopt, done);
      });
  ASSERT_TRUE(h.cards().cleanupWarning());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].error) << "the card itself was saved";

  // Nothing has changed since the mutation, yet this publication repeats the notice, so a page
  // that missed the first still gets it.
  h.app->panel().publishState(false);
  std::vector<std::string> names;
  std::vector<Json> notices;
  for (const std::string& script : h.web().evaluated) {
    const Json event = eventOf(script);
    names.push_back(event["name"]);
    if (event["name"] == "quovin-notice")
      notices.push_back(event["detail"]);
  }
  // Two publications, each a state followed by its notice.
  EXPECT_EQ(names, (std::vector<std::string>{"quovin-state", "quovin-notice", "quovin-state",
                                             "quovin-notice"}));
  EXPECT_EQ(notices, (std::vector<Json>(2, *h.cards().cleanupWarning())));
}

TEST(Publication, EventCompletionsRunOnlyAfterTheScriptRan) {
  AppHarness h;
  int completed = 0;
  h.app->panel().jsEvent("quovin-native-alert", "타이머가 완료됐어요", [&] { ++completed; });
  EXPECT_EQ(completed, 0) << "the page answers later";
  h.fakes.mainQueue.runAll();
  EXPECT_EQ(completed, 1);

  // A script that failed to run does not count as delivered, so its completion is never called and
  // the count stays at 1.
  h.web().failEvaluations = true;
  h.app->panel().jsEvent("quovin-native-alert", "x", [&] { ++completed; });
  h.fakes.mainQueue.runAll();
  EXPECT_EQ(completed, 1);

  // A detail that cannot be written is dropped, completion and all.
  const auto sent = h.web().evaluated.size();
  // The byte 0xFE cannot occur in UTF-8, so the detail cannot be serialized and no script reaches
  // the web view.
  h.app->panel().jsEvent("quovin-state", Json("\xfe"), [&] { ++completed; });
  h.fakes.mainQueue.runAll();
  EXPECT_EQ(h.web().evaluated.size(), sent);
  EXPECT_EQ(completed, 1);
}

TEST(Publication, ReadUpdatesStayWithTheNativeList) {
  AppHarness h; // the default theme: the native list
  int completed = 0;
  // With the native list there is no script to wait for, so the completion runs inside the call,
  // without the main queue.
  h.app->panel().jsEvent("quovin-read-updated", Json{{"id", "A"}}, [&] { ++completed; });
  EXPECT_EQ(completed, 1) << "at once";
  EXPECT_TRUE(h.web().evaluated.empty());

  // Under this theme the same event goes to the page, and its completion waits for the main queue
  // again.
  h.setTheme("frost");
  h.app->panel().jsEvent("quovin-read-updated", Json{{"id", "A"}}, [&] { ++completed; });
  EXPECT_EQ(h.web().evaluated.size(), 1u);
  h.fakes.mainQueue.runAll();
  EXPECT_EQ(completed, 2);
}

TEST(Publication, PlainEventsCarryNoData) {
  AppHarness h;
  h.app->panel().plainEvent("quovin-resume");
  // A plain Event has no detail, so the script is compared as whole text.
  EXPECT_EQ(h.web().evaluated,
            std::vector<std::string>{"window.dispatchEvent(new Event('quovin-resume'))"});
}

} // namespace
} // namespace zindle::publication_test
