/*
 * Drives the updater through a launched application with fake platform parts, and checks how it
 * guards checks and installations. Before either goes ahead the page is asked whether it is busy;
 * the fixture holds that question until a test calls answer(). Tests play the engine by calling
 * its delegate, move time with advance(), and then look at scripts, alerts, menu titles and the
 * panel's level. A busy page turns a check away, but a postponed installation is retried until the
 * page is free or the engine aborts.
 */
#include "update/zindle_updater.h"

#include "app/app_delegate.h"
#include "app/menus.h"
#include "bridge/panel_controller.h"
#include "support/app_harness.h"
#include "support/fake_update_controller.h"
#include "update/update_service.h"

#include <gtest/gtest.h>

namespace zindle::zindle_updater_test {
namespace {

using test::AppHarness;
using test::FakeUpdateController;

// The script has to match the updater's text exactly, since asked() counts equal strings. A page
// that lacks the function answers true, which counts as busy.
const std::string kAskBusy = "window.quovinUpdateIsBusy ? window.quovinUpdateIsBusy() : true";

// A launched controller with update settings, a fake update controller and a page
// that keeps each question for the test to answer.
struct UpdaterFixture {
  explicit UpdaterFixture(bool configured = true)
      : h([&](test::FakePlatform& fakes) {
          // Without host and key the factory below is never called, so engine stays null.
          if (configured) {
            fakes.bundle.host = "updates.vormex.cloud";
            fakes.bundle.publicKey = std::string(43, 'A') + "=";
          }
          fakes.makeUpdateController = [this](UpdateControllerDelegate& delegate) {
            auto made = std::make_unique<FakeUpdateController>(delegate);
            // The application owns the controller; this pointer merely lets a test reach it.
            engine = made.get();
            return made;
          };
        }) {
    h.web().answerValue = [this](const std::string&, WebView::ValueCompletion reply) {
      pending.push_back(std::move(reply));
    };
    h.fakes.panel()->events = &events;
  }

  ZindleUpdater& updater() { return h.app->updateService().appUpdater(); }
  int asked() const {
    const auto& scripts = h.web().evaluated;
    return static_cast<int>(std::count(scripts.begin(), scripts.end(), kAskBusy));
  }
  int notices() const {
    const auto& scripts = h.web().evaluated;
    // A notice is a script holding both the notice's marker and the busy text, so other scripts
    // sent to the page are not counted.
    return static_cast<int>(std::count_if(scripts.begin(), scripts.end(), [](const auto& s) {
      return s.find("quovin-notice") != std::string::npos &&
             s.find(kUpdateBusyText) != std::string::npos;
    }));
  }
  int busyAlerts() const {
    return static_cast<int>(std::count_if(
        h.fakes.alerts.shown.begin(), h.fakes.alerts.shown.end(), [](const auto& shown) {
          return shown.message == kBusyNoticeMessage &&
                 shown.informative == kBusyNoticeInformative &&
                 shown.buttons == std::vector<std::string>{"확인"};
        }));
  }
  void answer(std::optional<Json> value) {
    ASSERT_FALSE(pending.empty());
    // The oldest question is answered first. It leaves the list before its reply runs, because the
    // reply may lead to a new question that is appended to the same list.
    auto reply = std::move(pending.front());
    pending.erase(pending.begin());
    reply(std::move(value));
    h.fakes.mainQueue.runAll();
  }
  void advance(double seconds) {
    // Due timers fire first, then the main queue runs what they posted.
    h.fakes.scheduler.advance(Duration(seconds));
    h.fakes.mainQueue.runAll();
  }
  // The status menu's check item, as the tray shows it now.
  const MenuItem* checkItemIn() const {
    // The pointer refers into the menu as it is now, so tests call this again after each change
    // instead of keeping the result.
    for (const MenuItem& item : h.fakes.fakeMenus.statusItems.front()->menu.items)
      if (item.action == "checkForUpdates")
        return &item;
    return nullptr;
  }
  bool floating() const { return h.fakes.panel()->floating; }

  // Declared before h because building h runs the factory that sets it; declared after, its
  // initializer would set the pointer back to null.
  FakeUpdateController* engine = nullptr;
  AppHarness h;
  std::vector<WebView::ValueCompletion> pending;
  std::vector<std::string> events;
};

// Turns the first `count` items into lines such as "title|action|on|o". An item is "on" when it is
// enabled and also has something to run; the last part, x or o, appears for checkable items alone.
std::vector<std::string> describe(const std::vector<MenuItem>& items, std::size_t count) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count && i < items.size(); ++i) {
    const MenuItem& item = items[i];
    out.push_back(item.separator ? "-"
                                 : item.title + "|" + item.action + "|" +
                                       (item.enabled && item.run ? "on" : "off") +
                                       (item.checkable ? (item.checked ? "|x" : "|o") : ""));
  }
  return out;
}

TEST(Updater, BothMenusStartWithTheVersionLineAndTheCheckItems) {
  UpdaterFixture f;
  ASSERT_NE(f.engine, nullptr);
  EXPECT_EQ(f.engine->starts, 1) << "started at the end of launch";
  EXPECT_FALSE(f.engine->automaticDownloads);
  const std::vector<std::string> expected = {
      "Zindle 1.0.0 (1)||off",
      "업데이트 확인…|checkForUpdates|on",
      "새 버전 자동 확인|toggleAutomaticChecks|on|o",
      "-",
  };
  EXPECT_EQ(describe(f.h.fakes.fakeMenus.statusItems.front()->menu.items, 4), expected);
  EXPECT_EQ(describe(f.h.fakes.fakeMenus.contextMenus.front()->menu.items, 4), expected);
  EXPECT_EQ(describe(f.h.app->shell().mainMenu.items.front().submenu, 4), expected);
  // Index 4 is the first item after the four shared ones, so this also shows that nothing else was
  // inserted between.
  EXPECT_EQ(f.h.app->shell().mainMenu.items.front().submenu[4].title, "종료");

  // Running the item must reach the engine and also show in the menu, where the mark goes from o
  // to x.
  findMenuItem(f.h.fakes.fakeMenus.statusItems.front()->menu, "새 버전 자동 확인")->run();
  EXPECT_TRUE(f.engine->automaticChecks);
  EXPECT_EQ(describe(f.h.fakes.fakeMenus.statusItems.front()->menu.items, 3)[2],
            "새 버전 자동 확인|toggleAutomaticChecks|on|x");
}

TEST(Updater, WithoutAnUpdateHostNothingStartsAndTheCheckItemsStayDisabled) {
  UpdaterFixture f(false);
  EXPECT_EQ(f.engine, nullptr);
  EXPECT_EQ(f.updater().controller(), nullptr);
  EXPECT_EQ(describe(f.h.fakes.fakeMenus.statusItems.front()->menu.items, 3),
            (std::vector<std::string>{"Zindle 1.0.0 (1)||off", "업데이트 확인…|checkForUpdates|off",
                                      "새 버전 자동 확인|toggleAutomaticChecks|off|o"}));
  // A direct call gets no further than the disabled menu item would: the page is not even asked.
  f.updater().checkForUpdates();
  EXPECT_EQ(f.asked(), 0);
}

TEST(Updater, ADoubleCheckAsksThePageOnceAndTheCheckRunsBehindOurDialogs) {
  UpdaterFixture f;
  f.updater().checkForUpdates();
  // The first question is still open, so this call is dropped and not queued; the single answer
  // below leads to one check.
  f.updater().checkForUpdates();
  EXPECT_EQ(f.asked(), 1);
  EXPECT_FALSE(f.checkItemIn()->enabled) << "disabled while the page is asked";
  f.answer(Json(false));
  EXPECT_EQ(f.engine->checks, 1);
  EXPECT_FALSE(f.floating()) << "the panel lies among other windows during the session";

  // The engine's dialogs keep the panel down; the session's end brings it up.
  f.engine->delegate.willHandleShowingUpdate(true);
  f.engine->delegate.didFindValidUpdate(f.engine->item());
  EXPECT_EQ(f.checkItemIn()->title, "새 버전 2.0 보기…");
  f.engine->delegate.didShowModalAlert();
  EXPECT_TRUE(f.floating());
  f.engine->delegate.willShowModalAlert();
  EXPECT_FALSE(f.floating());
  f.engine->finishSession();
  EXPECT_TRUE(f.floating());
  EXPECT_EQ(f.checkItemIn()->title, "업데이트 확인…");
  EXPECT_TRUE(f.checkItemIn()->enabled);
  // The panel goes down for the check, up after the engine's alert, down before the next one and
  // up when the session ends.
  test::expectInOrder(f.events,
                      {"panel.normal", "panel.floating", "panel.normal", "panel.floating"});
}

TEST(Updater, ABusyPageRefusesTheCheckWithOneNoticeAndOneAlert) {
  // Nothing but the JSON boolean false lets a check through. The string "false", the number 0, an
  // empty value and no answer at all are treated like true.
  for (const std::optional<Json>& busy :
       {std::optional<Json>(true), std::optional<Json>(Json("false")), std::optional<Json>(0),
        std::optional<Json>(Json()), std::optional<Json>()}) {
    UpdaterFixture f;
    // Starts as true so that the test also fails if the alert never runs onShow.
    bool floatingDuringAlert = true;
    f.h.fakes.alerts.onShow = [&] { floatingDuringAlert = f.floating(); };
    f.updater().checkForUpdates();
    f.answer(busy);
    EXPECT_EQ(f.engine->checks, 0);
    EXPECT_EQ(f.notices(), 1);
    EXPECT_EQ(f.busyAlerts(), 1);
    EXPECT_FALSE(floatingDuringAlert);
    EXPECT_TRUE(f.floating());
    // The refusal must also clear the asking state, or later checks would be dropped as
    // duplicates.
    EXPECT_FALSE(f.updater().checkingSafety());
  }
}

TEST(Updater, ChecksAreRefusedWhileTheQuitAsksThePage) {
  UpdaterFixture f;
  // The quit puts its own question to the page, with a different script, so it shows up in pending
  // but not in asked().
  f.h.app->applicationShouldTerminate();
  f.updater().checkForUpdates();
  EXPECT_EQ(f.asked(), 0);
  EXPECT_EQ(f.pending.size(), 1u) << "only the quit's question";
  const auto refusal = f.updater().mayPerformUpdateCheck();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->domain(), "cloud.vormex.zindle.update");
  EXPECT_EQ(refusal->code(), 1);
  EXPECT_EQ(refusal->description(), kUpdateBusyText);
}

TEST(Updater, APostponedInstallationGivesOneNoticeRetriesEveryTwoSecondsAndInstallsOnce) {
  UpdaterFixture f;
  int installs = 0;
  // Returning true tells the engine to wait; the updater keeps the handler and calls it once the
  // page is free.
  EXPECT_TRUE(f.engine->delegate.shouldPostponeRelaunch(f.engine->item(), [&] { ++installs; }));
  EXPECT_EQ(f.checkItemIn()->title, kInstallPendingTitle);
  EXPECT_EQ(f.asked(), 1);
  f.answer(Json(true));
  EXPECT_EQ(f.notices(), 1);
  EXPECT_EQ(f.busyAlerts(), 1);

  // 1.9 seconds is just short of the retry and the next 0.1 completes the 2 seconds, which pins
  // the interval from both sides.
  f.advance(1.9);
  EXPECT_EQ(f.asked(), 1);
  f.advance(0.1);
  EXPECT_EQ(f.asked(), 2) << "retried after 2 seconds";
  f.answer(Json(true));
  f.advance(2.0);
  EXPECT_EQ(f.asked(), 3);
  f.answer(Json(false));
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(f.notices(), 1) << "one notice per postponed installation";
  EXPECT_TRUE(f.updater().committingInstallation());
  EXPECT_FALSE(f.checkItemIn()->enabled);
  // Ten seconds would leave room for five more retries; none may come once the installation has
  // been handed over.
  f.advance(10);
  EXPECT_EQ(f.asked(), 3);
  EXPECT_EQ(installs, 1);

  // A refused quit leaves the items usable again.
  f.h.app->applicationShouldTerminate();
  // The page reports busy, so the quit is refused and the commitment to install is withdrawn with
  // it.
  f.answer(Json(true));
  EXPECT_FALSE(f.updater().committingInstallation());
}

TEST(Updater, AnInstallationAskedForWhileACheckRunsIsRetriedNotDropped) {
  UpdaterFixture f;
  int installs = 0;
  f.updater().checkForUpdates(); // the page is being asked for the check
  f.engine->delegate.shouldPostponeRelaunch(f.engine->item(), [&] { ++installs; });
  EXPECT_EQ(f.asked(), 1) << "the attempt waits for the check already asking";
  // This answer belongs to the check and refuses it. The installation has not asked yet, so it
  // puts its own question 2 seconds later.
  f.answer(Json(true)); // the check's answer: busy
  f.advance(2.0);
  EXPECT_EQ(f.asked(), 2);
  f.answer(Json(false));
  EXPECT_EQ(installs, 1);
}

TEST(Updater, AnAbortResetsThePostponedInstallation) {
  UpdaterFixture f;
  int installs = 0;
  f.engine->delegate.shouldPostponeRelaunch(f.engine->item(), [&] { ++installs; });
  f.answer(Json(true));
  // Lowers the panel, so that the abort has something to restore.
  f.engine->delegate.willShowModalAlert();
  f.engine->delegate.didAbortWithError(Failure("x", 1, "y"));
  EXPECT_FALSE(f.updater().installPending());
  EXPECT_FALSE(f.updater().committingInstallation());
  EXPECT_TRUE(f.floating());
  EXPECT_EQ(f.checkItemIn()->title, "업데이트 확인…");
  // Long enough for several retries, which shows that the abort cancelled the timer as well as the
  // pending state.
  f.advance(10);
  EXPECT_EQ(f.asked(), 1) << "no retry after an abort";
  EXPECT_EQ(installs, 0);

  // The next postponed installation has its own notice.
  f.engine->delegate.shouldPostponeRelaunch(f.engine->item(), [&] { ++installs; });
  f.answer(Json(true));
  // One notice came before the abort and one after it, so the limit of one per installation starts
  // afresh.
  EXPECT_EQ(f.notices(), 2);
}

TEST(Updater, ProceedingNeedsAnAcceptedAddressAndAnApplicationUpdate) {
  UpdaterFixture f;
  UpdateItem item = f.engine->item();
  item.fileURL = "https://updates.vormex.cloud/downloads/zindle/Zindle-2.0-notarized.zip";
  // The result is a refusal, so an empty one means the update may proceed.
  EXPECT_FALSE(f.updater().mayProceedWithUpdate(item));
  // The address is still the accepted one, so the refusal comes from the installation type alone;
  // further down the type is right again and the foreign host alone is to blame.
  item.installationType = "package";
  auto refusal = f.updater().mayProceedWithUpdate(item);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->code(), 2);
  EXPECT_EQ(refusal->description(), kUpdateAddressRefusedText);
  item.installationType = "application";
  item.fileURL = "https://updates.example/downloads/zindle/Zindle-2.0-notarized.zip";
  EXPECT_TRUE(f.updater().mayProceedWithUpdate(item));
  EXPECT_EQ(f.updater().feedURL(), "https://updates.vormex.cloud/downloads/zindle/appcast.xml");
}

} // namespace
} // namespace zindle::zindle_updater_test
