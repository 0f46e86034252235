// The protection key requested through the controller: the refusals, the answers of
// the password dialog, the application in the background, and the races with the
// panel, the expiry and a key read still on the storage queue.
#include "app/app_delegate.h"

#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"
#include "protection/protection_controller.h"
#include "support/app_harness.h"
#include "support/faulty_file_system.h"
#include "support/page_events.h"
#include "windows/card_windows_controller.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace zindle::authentication_request_test {
namespace {

using test::FakeAuthenticationContext;

constexpr const char* kReason = "보호 카드를 엽니다.";
constexpr const char* kQuitting = "앱을 종료하는 중이에요.";
constexpr const char* kFinishPending = "앱을 연 상태에서 진행 중인 인증을 먼저 완료해주세요.";
constexpr const char* kCancelled = "인증이 취소됐어요. 입력한 내용은 유지되니 다시 시도해주세요.";
constexpr const char* kNoError = "인증을 완료하지 못했어요. 다시 시도해주세요.";
constexpr const char* kHidden =
    "앱 창을 닫거나 숨겨 인증을 취소했어요. 앱을 열고 다시 시도해주세요.";
constexpr const char* kExpired =
    "인증 대기 시간 2분이 지나 취소했어요. 앱으로 돌아와 다시 시도해주세요.";
constexpr const char* kSigningStart = "보호 카드 기능은 세션 버스에서";
const std::string kLockScript = "window.dispatchEvent(new Event('quovin-lock'))";

SecretBytes storedKey() {
  return SecretBytes(std::vector<std::uint8_t>(32, 0x42));
}

// A store that starts from `document`, and the protection key in the keychain
// unless `withKey` is false.
std::function<void(test::FakePlatform&)> startingFrom(Json document, bool withKey = true) {
  return [document = std::move(document), withKey](test::FakePlatform& fakes) {
    const std::vector<std::uint8_t> key(32, 0x07);
    fakes.keychain.put(vaultKeyService(fakes.bundle.id), kVaultKeyAccount, key);
    Vault(fakes.folders.data / kStorageFolderName, SecretBytes(key)).saveState(document);
    if (withKey)
      fakes.keychain.put(kProtectionKeyService, kProtectionKeyAccount, storedKey().span());
  };
}

struct KeyRequests : test::AppHarness {
  explicit KeyRequests(
      const std::function<void(test::FakePlatform&)>& prepare = startingFrom(Vault::defaultState()))
      : AppHarness(prepare) {
    fakes.fakePanels.events = &panelEvents;
    fakes.panel()->events = &panelEvents;
    // The launch's own storage work (the sweep of unfinished exports) is done, so
    // what the storage queue holds later is the key request's.
    settle();
  }

  // Asks for the key; what the completion receives is kept in order, as "key" for
  // the stored key and as the text of an error.
  void ask() {
    app->protection().withProtectedKey(kReason, [this](KeyResult result) {
      eventsAtCompletion.push_back(web().evaluated.size());
      if (const auto* error = std::get_if<Failure>(&result))
        return outcomes.push_back(error->description());
      const SecretBytes& key = std::get<SecretBytes>(result);
      outcomes.push_back(key == storedKey() ? "key" : "another key");
      delivered = key.clone();
    });
  }

  // Runs the main queue and the storage queue until both are empty; a storage queue
  // of its own thread (`backgroundStoreWrites`) is not waited for.
  void settle() { fakes.settle(); }
  test::ManualSerialQueue& io() { return *fakes.serialQueues.front(); }
  FakeAuthenticationContext& context() { return *fakes.authenticator.last(); }
  int fronts() const {
    return static_cast<int>(std::count(panelEvents.begin(), panelEvents.end(), "panel.front"));
  }
  bool sentLock() const {
    return std::find(web().evaluated.begin(), web().evaluated.end(), kLockScript) !=
           web().evaluated.end();
  }

  std::vector<std::string> outcomes;
  std::vector<std::size_t> eventsAtCompletion;
  SecretBytes delivered;
  std::vector<std::string> panelEvents;
};

TEST(KeyRequest, RefusalsCompleteOnceBeforeReturningInTheirOrder) {
  struct Case {
    const char* name;
    std::function<void(KeyRequests&)> prepare;
    std::string text;
  };
  // Each case also breaks every rule checked after its own.
  const auto inactive = [](KeyRequests& r) { r.fakes.application.active = false; };
  const Case cases[] = {
      {"quitting",
       [&](KeyRequests& r) {
         r.app->shell().terminationPending = true;
         r.fakes.keychain.reachable = false;
         inactive(r);
       },
       kQuitting},
      {"no Secret Service",
       [&](KeyRequests& r) {
         r.ask();
         r.fakes.keychain.reachable = false;
         inactive(r);
       },
       kSigningStart},
      {"no PAM",
       [&](KeyRequests& r) {
         r.fakes.authenticator.isAvailable = false;
         r.fakes.panel()->orderOut();
       },
       kSigningStart},
      {"another request pending",
       [&](KeyRequests& r) {
         r.ask();
         inactive(r);
       },
       kFinishPending},
      {"inactive",
       [&](KeyRequests& r) {
         inactive(r);
         r.fakes.panel()->orderOut();
       },
       kFinishPending},
      {"hidden", [](KeyRequests& r) { r.fakes.panel()->orderOut(); }, kFinishPending},
      {"miniaturized", [](KeyRequests& r) { r.fakes.panel()->userMiniaturize(); }, kFinishPending},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyRequests r;
    c.prepare(r);
    const std::size_t contexts = r.fakes.authenticator.contexts.size();
    const std::size_t before = r.outcomes.size();
    r.ask();
    ASSERT_EQ(r.outcomes.size(), before + 1) << "completed before returning";
    EXPECT_TRUE(r.outcomes.back().starts_with(c.text)) << r.outcomes.back();
    EXPECT_EQ(r.fakes.authenticator.contexts.size(), contexts) << "no dialog";
    r.settle();
    EXPECT_EQ(r.outcomes.size(), before + 1);
    EXPECT_EQ(r.fakes.keychain.reads, 1) << "only the launch's storage key read";
  }
}

TEST(KeyRequest, TheDialogsFailuresBecomeTheirTexts) {
  struct Case {
    const char* name;
    std::function<void(FakeAuthenticationContext&)> answer;
    std::string text;
  };
  const auto failWith = [](long code, const char* domain = kAuthenticationErrorDomain) {
    return [=](FakeAuthenticationContext& c) { c.fail(Failure(domain, code, "그 밖의 오류")); };
  };
  const Case cases[] = {
      {"cancelled by the user", [](FakeAuthenticationContext& c) { c.cancel(); }, kCancelled},
      {"cancelled by the application", failWith(authentication_error::appCancel), kCancelled},
      {"cancelled by the system", failWith(authentication_error::systemCancel), kCancelled},
      {"wrong password",
       [](FakeAuthenticationContext& c) {
         for (const char* typed : {"a", "b", "c"})
           c.type(typed);
       },
       "암호가 맞지 않아 인증하지 못했어요."},
      {"PAM unusable", failWith(authentication_error::notAvailable), "그 밖의 오류"},
      {"another domain's cancel code", failWith(-2, "PAM"), "그 밖의 오류"},
      {"no error at all", [](FakeAuthenticationContext& c) { c.fail(std::nullopt); }, kNoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyRequests r;
    const std::size_t timers = r.fakes.scheduler.activeTimers();
    r.ask();
    EXPECT_TRUE(r.app->protection().authenticating());
    EXPECT_EQ(r.fakes.scheduler.activeTimers(), timers + 1);
    c.answer(r.context());
    r.settle();
    EXPECT_EQ(r.outcomes, std::vector<std::string>{c.text});
    EXPECT_FALSE(r.app->protection().authenticating());
    EXPECT_EQ(r.fakes.scheduler.activeTimers(), timers) << "the expiry is gone";
    EXPECT_TRUE(r.context().invalidated());
    EXPECT_EQ(r.fakes.keychain.reads, 1) << "only the launch's storage key read";
  }
}

TEST(KeyRequest, ASuccessFromAnyThreadReadsTheKeyOnTheStorageQueue) {
  KeyRequests r;
  r.ask();
  FakeAuthenticationContext& context = r.context();
  EXPECT_EQ(context.reason, kReason);
  EXPECT_EQ(context.parent, r.fakes.panel()) << "the dialog goes over the panel";

  std::thread([&] { context.type("login-password"); }).join();
  EXPECT_TRUE(r.outcomes.empty());
  r.fakes.mainQueue.runAll();
  EXPECT_EQ(r.io().pending(), 1u) << "the key is read away from the main thread";
  EXPECT_EQ(r.fakes.keychain.reads, 1);
  r.settle();
  EXPECT_EQ(r.outcomes, std::vector<std::string>{"key"});
  EXPECT_FALSE(r.app->protection().authenticating());
  EXPECT_FALSE(context.authenticated()) << "the finished request's context is invalidated";
  EXPECT_EQ(r.fronts(), 0) << "the application never lost the focus";
}

TEST(KeyRequest, ASuccessInTheBackgroundBringsThePanelOnceAndReadsWhenActive) {
  KeyRequests r;
  r.ask();
  r.fakes.application.active = false;
  r.app->applicationDidResignActive();
  r.context().succeed();
  r.settle();
  EXPECT_EQ(r.fronts(), 1);
  r.app->protection().advanceAuthentication();
  r.app->applicationDidResignActive();
  r.settle();
  EXPECT_EQ(r.fronts(), 1) << "once per waiting phase";
  EXPECT_EQ(r.fakes.keychain.reads, 1) << "nothing read while inactive";
  EXPECT_TRUE(r.outcomes.empty());

  r.fakes.application.active = true;
  r.app->applicationDidBecomeActive();
  r.settle();
  EXPECT_EQ(r.outcomes, std::vector<std::string>{"key"});
}

TEST(KeyRequest, AKeyArrivingInTheBackgroundWaitsForTheApplication) {
  KeyRequests r;
  r.ask();
  r.context().succeed();
  r.fakes.mainQueue.runAll();
  ASSERT_EQ(r.io().pending(), 1u);
  r.fakes.application.active = false;
  r.settle();
  EXPECT_TRUE(r.outcomes.empty());
  EXPECT_EQ(r.fronts(), 1) << "the key asks for the focus once more";

  r.fakes.application.active = true;
  r.app->applicationDidBecomeActive();
  r.settle();
  EXPECT_EQ(r.outcomes, std::vector<std::string>{"key"});
}

TEST(KeyRequest, HidingThePanelDuringTheDialogCancelsOnceAndDropsTheLateReply) {
  const std::pair<const char*, std::function<void(KeyRequests&)>> actions[] = {
      {"hide", [](KeyRequests& r) { r.app->panel().hideInfo(); }},
      {"close", [](KeyRequests& r) { r.fakes.panel()->userClose(); }},
      {"miniaturize", [](KeyRequests& r) { r.fakes.panel()->userMiniaturize(); }},
  };
  for (const auto& [name, action] : actions) {
    SCOPED_TRACE(name);
    KeyRequests r;
    r.ask();
    action(r);
    EXPECT_EQ(r.outcomes, std::vector<std::string>{kHidden});
    EXPECT_TRUE(r.sentLock());
    EXPECT_EQ(r.eventsAtCompletion.front(), r.web().evaluated.size()) << "the completion last";
    EXPECT_TRUE(r.context().invalidated());
    r.context().succeed();
    r.settle();
    EXPECT_EQ(r.outcomes.size(), 1u);
    EXPECT_EQ(r.fakes.keychain.reads, 1);
  }
}

TEST(KeyRequest, TwoMinutesWithoutAnAnswerExpireAndLock) {
  KeyRequests r;
  r.ask();
  r.fakes.scheduler.advance(Duration(119.999));
  r.settle();
  EXPECT_TRUE(r.outcomes.empty());
  EXPECT_FALSE(r.sentLock());
  r.fakes.scheduler.advance(Duration(0.001));
  EXPECT_EQ(r.outcomes, std::vector<std::string>{kExpired});
  EXPECT_TRUE(r.sentLock());
  EXPECT_FALSE(r.app->protection().authenticating());
  EXPECT_TRUE(r.context().invalidated());
}

TEST(KeyRequest, AKeyReadStillQueuedPastALockDeliversNothing) {
  const std::pair<const char*, std::function<void(KeyRequests&)>> locks[] = {
      {"panel hidden", [](KeyRequests& r) { r.app->panel().hideInfo(); }},
      {"expiry", [](KeyRequests& r) { r.fakes.scheduler.advance(Duration(120)); }},
  };
  for (const auto& [name, lock] : locks) {
    SCOPED_TRACE(name);
    KeyRequests r;
    r.ask();
    r.context().succeed();
    r.fakes.mainQueue.runAll();
    ASSERT_EQ(r.io().pending(), 1u);
    lock(r);
    ASSERT_EQ(r.outcomes.size(), 1u);
    EXPECT_NE(r.outcomes.front(), "key");
    r.settle();
    EXPECT_EQ(r.outcomes.size(), 1u) << "no second completion";
    EXPECT_TRUE(r.delivered.empty());
  }
}

TEST(KeyRequest, OtherWorkWaitsWhileARequestIsPending) {
  KeyRequests r;
  r.ask();
  const test::Answer groups = r.post({{"method", "cardGroups"},
                                      {"epoch", r.app->panel().state().stateEpoch},
                                      {"payload", {{"action", "create"}, {"name", "집"}}}});
  EXPECT_EQ(groups.error, "앱으로 돌아와 다시 시도해주세요.");
  EXPECT_TRUE(r.cards().groups().empty());
}

// The names of the page events sent, in order.
std::vector<std::string> eventNames(const test::FakeWebView& web) {
  std::vector<std::string> names;
  for (test::PageEvent& event : test::pageEvents(web.evaluated))
    names.push_back(std::move(event.name));
  return names;
}

Json legacyStore(Json top = Json::object()) {
  Json document = Vault::defaultState();
  document["privateContent"]["items"] = Json::array({{{"id", "old"},
                                                      {"type", "text"},
                                                      {"title", "옛 메모"},
                                                      {"value", "옛 비밀"},
                                                      {"protected", true}}});
  document.update(top);
  return document;
}

TEST(KeyRequest, OlderProtectedDataIsSealedAndPublishedBeforeTheKeyIsHandedOver) {
  KeyRequests r(startingFrom(legacyStore(), false));
  r.ask();
  r.context().succeed();
  r.settle();
  ASSERT_EQ(r.outcomes, std::vector<std::string>{"another key"}) << "a new key was made";
  EXPECT_EQ(r.fakes.keychain.adds, 1);
  EXPECT_FALSE(r.cards().protectedCards().needsProtectedMigration());
  EXPECT_EQ(r.cards().protectedCards().readProtected("old", r.delivered).card["value"], "옛 비밀");
  EXPECT_EQ(eventNames(r.web()), std::vector<std::string>{"quovin-state"});
  EXPECT_EQ(r.eventsAtCompletion.front(), r.web().evaluated.size())
      << "the state went out before the completion";
}

// In place and, as the application writes it, on the storage queue.
TEST(KeyRequest, AFailedMigrationFailsTheRequest) {
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "on the storage queue" : "in place");
    test::FaultyFileSystem faulty;
    KeyRequests r([&](test::FakePlatform& fakes) {
      startingFrom(legacyStore(), false)(fakes);
      fakes.fileSystem = &faulty;
      fakes.backgroundStoreWrites = background;
    });
    faulty.failAt("rename", EIO);
    r.ask();
    r.context().succeed();
    // The conversion's write lands through the main queue, from the storage queue's thread.
    ASSERT_TRUE(r.fakes.mainQueue.turnUntil([&] {
      r.settle();
      return !r.outcomes.empty();
    }));
    ASSERT_EQ(r.outcomes.size(), 1u);
    EXPECT_EQ(r.outcomes.front(), posixFailure(EIO).description());
    EXPECT_TRUE(r.delivered.empty());
    EXPECT_TRUE(r.cards().protectedCards().needsProtectedMigration());
    EXPECT_TRUE(eventNames(r.web()).empty());
  }
}

TEST(KeyRequest, AFailedCleanUpIsANoticeAndTheKeyStillComes) {
  // A backup reference without its storage version cannot be verified.
  Json document = Vault::defaultState();
  document["protectedBackupRef"] = "X";
  KeyRequests r(startingFrom(document));
  r.ask();
  r.context().succeed();
  r.settle();
  EXPECT_EQ(r.outcomes, std::vector<std::string>{"key"});
  EXPECT_EQ(eventNames(r.web()), std::vector<std::string>{"quovin-notice"});
  EXPECT_NE(r.web().evaluated.back().find("이전 복구 기록을 정리하지 못했어요."),
            std::string::npos);
  EXPECT_TRUE(r.cards().protectedCards().needsProtectedBackupCleanup()) << "tried again next time";
}

} // namespace
} // namespace zindle::authentication_request_test

namespace zindle::authentication_request_test {
namespace {

TEST(KeyRequest, FinishingBringsTheProtectedCardWindowsInFront) {
  KeyRequests r;
  NativeCardWindow::Options protectedCard;
  protectedCard.card = {{"id", "P"}, {"type", "text"}, {"protected", true}};
  r.app->cardWindows().stateForTesting().cardWindows.set(
      "T1",
      NativeCardWindow::make(r.app->cardWindows().cardWindowServices(), std::move(protectedCard)));
  NativeCardWindow::Options ordinaryCard;
  ordinaryCard.card = {{"id", "O"}, {"type", "text"}};
  r.app->cardWindows().stateForTesting().cardWindows.set(
      "T2",
      NativeCardWindow::make(r.app->cardWindows().cardWindowServices(), std::move(ordinaryCard)));
  const auto& views = r.fakes.fakeCardWindowViews.live;
  ASSERT_EQ(views.size(), 2u);

  r.ask();
  r.context().type("login-password");
  r.settle();
  EXPECT_EQ(r.outcomes, std::vector<std::string>{"key"});
  EXPECT_EQ(views[0]->frontOrders, 1);
  EXPECT_EQ(views[0]->shows, 0) << "without taking the focus";
  EXPECT_EQ(views[1]->frontOrders, 0);
}

} // namespace
} // namespace zindle::authentication_request_test
