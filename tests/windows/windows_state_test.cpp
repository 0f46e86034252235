// The controller's card windows: closed when their card changes, on a lock and on
// quit.
#include "app/app_delegate.h"
#include "cards/cards_controller.h"
#include "protection/protection_controller.h"
#include "support/app_harness.h"
#include "windows/card_windows_controller.h"

#include <gtest/gtest.h>

namespace zindle::windows_state_test {
namespace {

struct Windows : test::AppHarness {
  // Opens a viewer of `card` under `token`; its `closed` unregisters it.
  test::FakeCardWindowView& open(const std::string& token, Json card) {
    NativeCardWindow::Options options;
    options.card = std::move(card);
    options.actions.closed = [this, controller = app.get(), token] {
      closed.push_back(token);
      controller->cardWindows().stateForTesting().cardWindows.removeValue(token);
    };
    app->cardWindows().stateForTesting().cardWindows.set(
        token, NativeCardWindow::make(app->cardWindows().cardWindowServices(), std::move(options)));
    return *fakes.fakeCardWindowViews.live.back();
  }
  ~Windows() { app.reset(); }
  std::vector<std::string> closed;
};

TEST(WindowsState, PublishingClosesTheWindowsOfChangedCards) {
  Windows w;
  w.cards().upsertUnprotected({{"id", "A"}, {"type", "text"}, {"title", "가"}, {"value", "1"}});
  w.cards().upsertUnprotected({{"id", "B"}, {"type", "text"}, {"title", "나"}, {"value", "2"}});
  w.open("TA", *w.cards().card("A"));
  w.open("TB", *w.cards().card("B"));

  test::Answers answers;
  w.app->handleCommand("deleteCards", {{"ids", {"A"}}}, answers.handler());
  ASSERT_FALSE(answers.only().error);
  EXPECT_EQ(w.closed, std::vector<std::string>{"TA"});
  EXPECT_EQ(w.app->cardWindows().state().cardWindows.size(), 1u);
}

TEST(WindowsState, ALockClosesProtectedWindowsAndQuittingCloses) {
  Windows w;
  w.open("P", {{"id", "P"}, {"type", "text"}, {"protected", true}});
  w.open("O", {{"id", "O"}, {"type", "text"}});
  w.app->protection().lockProtected(ProtectionController::ProtectedLockReason::manual);
  EXPECT_EQ(w.closed, std::vector<std::string>{"P"});

  w.web().answerValue = [](const std::string&, WebView::ValueCompletion reply) {
    reply(Json(false));
  };
  EXPECT_EQ(w.app->applicationShouldTerminate(), TerminateReply::later);
  w.fakes.mainQueue.runAll();
  EXPECT_EQ(w.closed, (std::vector<std::string>{"P", "O"}));
  EXPECT_TRUE(w.app->cardWindows().state().cardWindows.empty());
  EXPECT_TRUE(w.app->shell().terminationPending);
}

} // namespace
} // namespace zindle::windows_state_test
