/*
 * Exercises the quit handshake. A quit request is answered "later"; the page is then asked whether
 * it is busy, and the application gets its yes or no through the main and storage queues. Native
 * work such as a sheet, a modal session or a protected editor refuses without asking the page, and
 * so does an answer that is not exactly false. A yes comes after the page is locked and the card
 * windows are closed. The fixture holds the page's questions back, so each test picks the moment
 * and the value of the answer.
 */
#include "app/app_delegate.h"
#include "app/quit_handshake.h"
#include "bridge/panel_controller.h"
#include "protection/protection_controller.h"
#include "windows/card_windows_controller.h"

#include "support/app_harness.h"

#include <gtest/gtest.h>

namespace zindle::termination_test {
namespace {

using test::AppHarness;
using test::expectInOrder;

// A page that lacks the function answers true, which counts as busy and refuses the quit.
const std::string kAsk = "window.quovinPrepareToQuit ? window.quovinPrepareToQuit() : true";
// Does nothing in a page without the function.
const std::string kCancel = "window.quovinCancelQuit?.()";
const std::string kBlocked = "작성 중인 내용을 저장하거나 취소한 뒤 종료해 주세요.";
const std::string kLock = "window.dispatchEvent(new Event('quovin-lock'))";
const std::string kHiddenLock =
    "앱 창을 닫거나 숨겨 인증을 취소했어요. 앱을 열고 다시 시도해주세요.";

// A launched controller whose page keeps each value question for the test to
// answer.
struct QuitFixture {
  // Each question's completion is stored instead of called, so the quit stays undecided until a
  // test answers. The web view gets the same event list as the other fakes, which makes their
  // order comparable.
  QuitFixture() {
    h.web().answerValue = [this](const std::string&, WebView::ValueCompletion reply) {
      pending.push_back(std::move(reply));
    };
    h.fakes.recordInto(events);
    h.web().events = &events;
  }
  // Card windows close as the controller goes, and report it here.
  ~QuitFixture() { h.app.reset(); }

  AppDelegate& app() { return *h.app; }
  const std::vector<bool>& replies() const { return h.fakes.application.terminateReplies; }
  int asked() const {
    return static_cast<int>(std::count(evaluated().begin(), evaluated().end(), kAsk));
  }
  int locks() const {
    return static_cast<int>(std::count(evaluated().begin(), evaluated().end(), kLock));
  }
  // A protection key request left waiting at its password dialog; what it completes
  // with goes to `keyOutcomes`.
  void askForKey() {
    app().protection().withProtectedKey("보호 카드를 엽니다.", [this](KeyResult result) {
      const auto* error = std::get_if<Failure>(&result);
      keyOutcomes.push_back(error ? error->description() : "key");
    });
    ASSERT_TRUE(app().protection().authenticating());
  }
  // A card window of `card` (a memo), editing or viewing; its closing is counted.
  NativeCardWindow& openWindow(Json card, bool editing) {
    card["type"] = "text";
    NativeCardWindow::Options options;
    // Taken before the card is moved into the options, which leaves it without its id.
    const std::string token = "window-" + card["id"].get<std::string>();
    options.card = std::move(card);
    options.editing = editing;
    // The controller's address is captured now because h.app is already emptied while the
    // destructor closes the windows, and asking it then would give null.
    options.actions.closed = [this, controller = h.app.get(), token] {
      ++closedWindows;
      controller->cardWindows().stateForTesting().cardWindows.removeValue(token);
    };
    auto window =
        NativeCardWindow::make(app().cardWindows().cardWindowServices(), std::move(options));
    // The controller finds its windows in this map. Unless registered here, a window would neither
    // count as busy nor be closed by a quit.
    app().cardWindows().stateForTesting().cardWindows.set(token, window);
    return *window;
  }
  const std::vector<std::string>& evaluated() const { return h.web().evaluated; }
  bool noticed() const {
    return std::any_of(evaluated().begin(), evaluated().end(), [](const std::string& script) {
      // Both parts must be in one script: the notice event and the text telling the user to save
      // or cancel first.
      return script.find("quovin-notice") != std::string::npos &&
             script.find(kBlocked) != std::string::npos;
    });
  }
  // Answers the oldest question; then runs the main queue and the storage queue.
  void answer(std::optional<Json> value) {
    ASSERT_FALSE(pending.empty());
    // Moved out and removed before the call, so a question asked from inside the completion joins
    // an orderly queue.
    auto reply = std::move(pending.front());
    pending.erase(pending.begin());
    reply(std::move(value));
    settle();
  }
  void settle() {
    // An accepted quit goes from the main queue to the storage queue and back, so the main queue
    // has to run on both sides of it.
    h.fakes.mainQueue.runAll();
    h.fakes.serialQueues.front()->runAll();
    h.fakes.mainQueue.runAll();
  }

  AppHarness h;
  std::vector<WebView::ValueCompletion> pending;
  std::vector<std::string> events;
  std::vector<std::string> keyOutcomes;
  int closedWindows = 0;
};

TEST(Quit, OnlyTheBooleanFalseLetsTheApplicationQuit) {
  struct Case {
    const char* name;
    std::optional<Json> value;
    bool quits;
  };
  // A page without a result gives a null value, and a script that throws gives no value at all.
  // Zero and the text "false" are there to catch a loose comparison: neither is the boolean.
  const Case cases[] = {
      {"false", Json(false), true},
      {"true", Json(true), false},
      {"the text false", Json("false"), false},
      {"zero", Json(0), false},
      {"undefined", Json(), false},
      {"a throw", std::nullopt, false},
      {"a promise", Json::object(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuitFixture f;
    // The request itself decides nothing. The decision arrives afterwards as a separate reply.
    EXPECT_EQ(f.app().applicationShouldTerminate(), TerminateReply::later);
    EXPECT_EQ(f.evaluated(), std::vector<std::string>{kAsk});
    f.answer(c.value);
    EXPECT_EQ(f.replies(), std::vector<bool>{c.quits});
    // A granted quit stays marked as pending, while a refused one leaves no mark and can be tried
    // again.
    EXPECT_EQ(f.app().shell().terminationPending, c.quits);
    EXPECT_FALSE(f.app().shell().updateTerminationChecking);
    if (c.quits) {
      EXPECT_EQ(f.evaluated(), (std::vector<std::string>{kAsk, kLock}));
    } else {
      EXPECT_EQ(f.evaluated()[1], kCancel);
      EXPECT_TRUE(f.noticed());
      // The application hears its no before the page is given a further script.
      expectInOrder(f.events, {"application.reply false", "web.evaluate"});
    }
  }
}

TEST(Quit, ASecondRequestWhileCheckingAsksNothingNewAndARefusalAsksAgainNextTime) {
  QuitFixture f;
  f.app().applicationShouldTerminate();
  // Comes while the first question is open and joins it: one question, and later one reply for
  // both.
  f.app().applicationShouldTerminate();
  EXPECT_EQ(f.asked(), 1);
  EXPECT_TRUE(f.app().shell().updateTerminationChecking);
  f.answer(Json(true));
  EXPECT_EQ(f.replies(), std::vector<bool>{false});

  f.app().applicationShouldTerminate();
  EXPECT_EQ(f.asked(), 2);
  f.answer(Json(false));
  EXPECT_EQ(f.replies(), (std::vector<bool>{false, true}));
  // Pending: nothing more is asked or answered.
  f.app().applicationShouldTerminate();
  f.settle();
  // The granted quit is already under way, so the third request adds neither a question nor a
  // reply.
  EXPECT_EQ(f.asked(), 2);
  EXPECT_EQ(f.replies().size(), 2u);
}

TEST(Quit, APageSlowerThanFiveSecondsIsBusyAndItsLateAnswerIsIgnored) {
  QuitFixture f;
  f.app().applicationShouldTerminate();
  // One millisecond short of the limit nothing is decided. The next step of 0.001 brings the total
  // to exactly 5 seconds.
  f.h.fakes.scheduler.advance(Duration(4.999));
  f.settle();
  EXPECT_TRUE(f.replies().empty());
  f.h.fakes.scheduler.advance(Duration(0.001));
  f.settle();
  EXPECT_EQ(f.replies(), std::vector<bool>{false});
  EXPECT_TRUE(f.noticed());
  f.h.fakes.scheduler.advance(Duration(1));
  // The question is still stored in the fixture, so it can be answered a second after the refusal.
  // Even a false, which would have allowed the quit, changes nothing by then.
  f.answer(Json(false));
  EXPECT_EQ(f.replies(), std::vector<bool>{false});
  EXPECT_FALSE(f.app().shell().terminationPending);
}

TEST(Quit, NativeWorkBusyBeforeOrDuringTheCheckRefuses) {
  {
    SCOPED_TRACE("busy before: the page is not asked");
    QuitFixture f;
    // A running modal session makes the application busy from the start.
    f.h.fakes.scheduler.beginModal();
    f.app().applicationShouldTerminate();
    EXPECT_TRUE(f.replies().empty()) << "answered later, never within the call";
    f.settle();
    f.h.fakes.scheduler.endModal();
    EXPECT_EQ(f.replies(), std::vector<bool>{false});
    EXPECT_EQ(f.asked(), 0);
  }
  {
    SCOPED_TRACE("busy while the page was asked");
    QuitFixture f;
    f.app().applicationShouldTerminate();
    // Begun after the question went out. The page then says it is idle, but native work is looked
    // at again when the answer arrives and has the last word.
    f.h.fakes.scheduler.beginModal();
    f.answer(Json(false));
    f.h.fakes.scheduler.endModal();
    EXPECT_EQ(f.replies(), std::vector<bool>{false});
  }
}

TEST(Quit, OtherNativeWorkRefusesWithoutAskingThePage) {
  // Each entry puts a fresh fixture into one busy state, and a single one is enough to refuse.
  const std::pair<const char*, std::function<void(QuitFixture&)>> cases[] = {
      {"a pending authentication", [](QuitFixture& f) { f.askForKey(); }},
      {"a sheet on the panel", [](QuitFixture& f) { f.h.fakes.panel()->attachedSheets = 1; }},
      {"a protected editor",
       [](QuitFixture& f) {
         f.openWindow({{"id", "P"}, {"protected", true}}, true);
       }},
      {"a sheet on a card window",
       [](QuitFixture& f) {
         NativeCardWindow& window = f.openWindow({{"id", "O"}}, false);
         // The alert is left open and its completion ignored. The window itself only views an
         // ordinary card, so the sheet alone makes it busy.
         f.h.fakes.sheets.beginAlert(window.view(), {}, [](long, auto) {});
       }},
  };
  for (const auto& [name, busy] : cases) {
    SCOPED_TRACE(name);
    QuitFixture f;
    busy(f);
    EXPECT_TRUE(f.app().quitHandshake().nativeUpdateBusy());
    f.app().applicationShouldTerminate();
    f.settle();
    EXPECT_EQ(f.replies(), std::vector<bool>{false});
    EXPECT_EQ(f.asked(), 0);
    EXPECT_TRUE(f.noticed());
    EXPECT_TRUE(f.keyOutcomes.empty()) << "a refused quit leaves the request alone";
  }
  // The counterpart to the protected editor above: editing an ordinary card or viewing a protected
  // one does not hold up a quit. It takes both together.
  QuitFixture idle;
  idle.openWindow({{"id", "O"}}, true);
  idle.openWindow({{"id", "P"}, {"protected", true}}, false);
  EXPECT_FALSE(idle.app().quitHandshake().nativeUpdateBusy())
      << "an ordinary editor and a protected viewer";
}

TEST(Quit, GoingAheadLocksAndClosesTheCardWindowsBeforeTheYesAndTheEndNothingAgain) {
  QuitFixture f;
  f.openWindow({{"id", "O"}}, false);
  f.app().applicationShouldTerminate();
  // Drops what the request recorded, so that the script found before the yes belongs to the
  // answer.
  f.events.clear();
  f.answer(Json(false));
  EXPECT_EQ(f.locks(), 1);
  EXPECT_EQ(f.closedWindows, 1);
  EXPECT_TRUE(f.app().cardWindows().state().cardWindows.empty());
  expectInOrder(f.events, {"web.evaluate", "application.reply true"});
  f.app().applicationWillTerminate();
  // Still one: the end sees that the handshake has locked already and does not do it again.
  EXPECT_EQ(f.locks(), 1);
}

TEST(Quit, AnEndWithoutTheHandshakeLocksForHidingAndClosesTheCardWindows) {
  QuitFixture f;
  f.askForKey();
  f.openWindow({{"id", "O"}}, false);
  // Called without a request before it, so the end has to do the locking and closing itself. The
  // waiting key request fails with the text for a hidden window, and no reply is sent because none
  // was asked for.
  f.app().applicationWillTerminate();
  EXPECT_EQ(f.keyOutcomes, std::vector<std::string>{kHiddenLock});
  EXPECT_EQ(f.locks(), 1);
  EXPECT_EQ(f.closedWindows, 1);
  EXPECT_TRUE(f.replies().empty());
}

TEST(Quit, TheControllerGoneMeanwhileRefuses) {
  QuitFixture f;
  f.app().applicationShouldTerminate();
  // Held outside the controller so that it can be called after the controller is gone.
  auto reply = std::move(f.pending.front());
  f.h.app.reset();
  reply(Json(false));
  f.h.fakes.mainQueue.runAll();
  // The application was told "later" and is still waiting, so a reply must come even now. The
  // page's false would allow the quit, but with no controller left to carry it out the reply is
  // no.
  EXPECT_EQ(f.replies(), std::vector<bool>{false});
}

TEST(Quit, TheYesWaitsForStorageWorkQueuedBefore) {
  QuitFixture f;
  f.app().io().async([&] { f.events.push_back("earlier storage work"); });
  f.app().applicationShouldTerminate();
  // Called directly, because answer() would run the storage queue as well and hide the wait.
  f.pending.front()(Json(false));
  f.h.fakes.mainQueue.runAll();
  EXPECT_TRUE(f.replies().empty()) << "the storage queue has not run yet";
  f.settle();
  EXPECT_EQ(f.replies(), std::vector<bool>{true});
  // Storage work runs in the order it was queued, so what was there before the request is finished
  // when the yes goes out.
  expectInOrder(f.events, {"earlier storage work", "application.reply true"});
}

TEST(Quit, AFailedLaunchQuitsWithoutAskingThePage) {
  test::FakePlatform fakes;
  fakes.keychain.readStatus = -25293;
  AppDelegate app(fakes.platform());
  // Connected before the launch, because the failing launch requests the quit by itself.
  fakes.application.delegate = &app;
  app.applicationDidFinishLaunching();
  ASSERT_TRUE(app.panel().state().loadFailed);
  EXPECT_EQ(fakes.application.terminateRequests, 1);
  // The same three steps as settle(), written out because this test has no fixture.
  fakes.mainQueue.runAll();
  fakes.serialQueues.front()->runAll();
  fakes.mainQueue.runAll();
  EXPECT_EQ(fakes.application.terminateReplies, std::vector<bool>{true});
  EXPECT_EQ(fakes.web(), nullptr);
}

TEST(Quit, APageGoneForGoodIsNotAskedAndDoesNotHoldTheQuit) {
  QuitFixture f;
  // A single loss leads to a reload, as the next test shows. After four in a row without a
  // finished load the page is given up.
  for (int lost = 0; lost < 4; ++lost)
    f.h.web().terminateWebProcess();
  f.h.web().evaluated.clear();
  f.app().applicationShouldTerminate();
  f.settle();
  EXPECT_EQ(f.asked(), 0);
  EXPECT_EQ(f.replies(), std::vector<bool>{true});
}

// Between the loss of its process and the finish of its reload the page holds
// nothing, and cannot answer: the quit goes ahead without asking it.
TEST(Quit, APageLostAndNotLoadedAgainIsNotAsked) {
  for (const bool loadedAgain : {false, true}) {
    SCOPED_TRACE(loadedAgain ? "loaded again" : "still loading");
    QuitFixture f;
    f.h.web().terminateWebProcess();
    // One load from the launch and one from the loss.
    ASSERT_EQ(f.h.web().loaded.size(), 2u) << "the page was loaded again";
    if (loadedAgain)
      f.h.web().finishLoad();
    f.h.web().evaluated.clear();
    f.app().applicationShouldTerminate();
    f.settle();
    // A finished reload makes the page able to answer, so it is asked again. Either way the quit
    // is granted in the end.
    EXPECT_EQ(f.asked(), loadedAgain ? 1 : 0);
    if (loadedAgain)
      f.answer(Json(false));
    EXPECT_EQ(f.replies(), std::vector<bool>{true});
  }
}

TEST(Quit, TheEndStopsTheSystemEvents) {
  AppHarness h;
  ASSERT_NE(h.fakes.systemEvents.delegate, nullptr);
  h.app->applicationWillTerminate();
  EXPECT_EQ(h.fakes.systemEvents.delegate, nullptr);
}

TEST(UpdateSafety, AsksTheUpdateFunctionWithoutReservingTheQuit) {
  QuitFixture f;
  std::vector<bool> answers;
  // The first argument, false, picks the update question over the quit question and leaves the
  // application's quit untouched.
  f.app().quitHandshake().checkUpdateSafety(false, [&](bool safe) { answers.push_back(safe); });
  EXPECT_EQ(f.evaluated(), std::vector<std::string>{
                               "window.quovinUpdateIsBusy ? window.quovinUpdateIsBusy() : true"});
  f.answer(Json(false));
  // The sense is turned round on the way: the page says whether it is busy, the callback hears
  // whether it is safe, so false becomes true.
  EXPECT_EQ(answers, std::vector<bool>{true});
  EXPECT_TRUE(f.replies().empty());
}

} // namespace
} // namespace zindle::termination_test
