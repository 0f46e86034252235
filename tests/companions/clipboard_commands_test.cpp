// Clipboard history through the controller: the half-second poll over the fake
// pasteboard (whose reads the test answers), the "clipboardHistory", "clipboard" and
// "copy" commands, and Edit > Paste.
#include "app/app_delegate.h"
#include "app/menus.h"
#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"
#include "companions/clipboard_history.h"
#include "companions/companions_controller.h"
#include "protection/protected_key.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"

#include "support/app_harness.h"
#include "support/envelopes.h"
#include "support/page_events.h"

#include <gtest/gtest.h>

namespace zindle::clipboard_commands_test {
namespace {

using test::Answer;
using test::Answers;

// Compared word for word with the answers and notices, so they have to change together with the
// app's texts.
constexpr const char* kReturnToApp = "앱으로 돌아와 클립보드를 변경해주세요.";
constexpr const char* kCaptureFailed = "클립보드를 저장하지 못했어요. 자동 수집을 확인해주세요.";
constexpr const char* kChanged = "클립보드가 바뀌었어요. 다시 가져오기를 눌러주세요.";
constexpr const char* kCancelled = "인증이 취소됐어요. 입력한 내용은 유지되니 다시 시도해주세요.";

// The page events sent since the last look, as {name, detail}.
std::vector<std::pair<std::string, Json>> takeEvents(test::FakeWebView& web) {
  // Looking also empties the page's script list, so each call covers what came after the previous
  // one. Where an earlier step's events do not matter, tests clear `evaluated` themselves.
  std::vector<std::pair<std::string, Json>> events;
  for (test::PageEvent& event : test::pageEvents(web.evaluated))
    events.emplace_back(std::move(event.name), std::move(event.detail));
  web.evaluated.clear();
  return events;
}

// For checks in which the order and kind of the events matter but their details do not.
std::vector<std::string> names(const std::vector<std::pair<std::string, Json>>& events) {
  std::vector<std::string> out;
  for (const auto& [name, detail] : events)
    out.push_back(name);
  return out;
}

// A store whose private content starts as `content`.
std::function<void(test::FakePlatform&)> startingWith(Json content, Json top = Json::object()) {
  // The returned function owns its copies of both documents, since it runs later, when the harness
  // calls it, and the arguments may be gone by then.
  return [content = std::move(content), top = std::move(top)](test::FakePlatform& fakes) {
    const std::vector<std::uint8_t> key(32, 0x07);
    // The vault below is written with this same key. Unless the app finds it in the keychain under
    // its own service name, it cannot open the prepared state.
    fakes.keychain.put(vaultKeyService(fakes.bundle.id), kVaultKeyAccount, key);
    Json document = Vault::defaultState();
    // Merged over the default private content, so members that a test does not name keep their
    // defaults. `top` is merged one level higher and last, where a "privateContent" in it would
    // replace the whole object.
    document["privateContent"].update(content);
    document.update(top);
    Vault(fakes.folders.data / kStorageFolderName, SecretBytes(key)).saveState(document);
  };
}

struct Clipboard : test::AppHarness {
  explicit Clipboard(const std::function<void(test::FakePlatform&)>& prepare = nullptr)
      : AppHarness(prepare) {}

  test::FakePasteboard& board() { return fakes.fakePasteboard; }
  // Returned by value, so a copy taken before a command can be compared with the state after it.
  Json content() const { return app->state()["privateContent"]; }
  // The texts in stored order, newest first, which lets a single comparison check both content and
  // order.
  std::vector<std::string> clips() const {
    std::vector<std::string> texts;
    // value() hands back a copy of the array, so the loop does not depend on the temporary that
    // content() returned. A state without "clips" gives an empty list.
    for (const Json& clip : content().value("clips", Json::array()))
      texts.push_back(clip["text"]);
    return texts;
  }
  // One tick of the poll, and the pasteboard answering what it asked.
  void poll() {
    // The three steps follow the real order: the tick notices a change and asks for the text, the
    // pasteboard answers, and the work left on the main queue is run. Tests that need a read to
    // stay unanswered advance the scheduler themselves instead of calling this.
    fakes.scheduler.advance(Duration(0.5));
    board().answerReads();
    fakes.mainQueue.runAll();
  }
  // Suits requests that finish without authentication: pasteboard reads are answered and the main
  // queue is run before the one answer is taken. A request that waits for a dialog has to go
  // through handleCommand directly.
  Answer history(const Json& payload) {
    Answers answers;
    app->handleCommand("clipboardHistory", payload, answers.handler());
    board().answerReads();
    fakes.mainQueue.runAll();
    return answers.only();
  }
  // The same round trip as history(), for a command of any name.
  Answer command(const std::string& name, const Json& payload = Json::object()) {
    Answers answers;
    app->handleCommand(name, payload, answers.handler());
    board().answerReads();
    fakes.mainQueue.runAll();
    return answers.only();
  }
};

// Follows one store through a whole life of capture: off, switched on, foreign copies, the app's
// own copies, a read overtaken by another copy, a repeated clip, and off again. The steps build on
// each other, so the expected lists grow from one to the next.
TEST(ClipboardCapture, CopiesAreTakenWhileCaptureIsOnAndNothingElse) {
  Clipboard c;
  c.board().foreignCopy("켜기 전");
  c.poll();
  // With capture off the poll must not even request the content, which is stricter than not
  // storing it.
  EXPECT_TRUE(c.board().reads.empty());
  ASSERT_EQ(c.history({{"action", "setEnabled"}, {"enabled", true}}).error, std::nullopt);
  c.poll();
  EXPECT_TRUE(c.clips().empty()) << "what was there before capture was on";

  // Switching capture on sent events of its own. They are dropped here so that the next look shows
  // what the capture itself publishes.
  c.web().evaluated.clear();
  c.board().foreignCopy("복사한 글");
  c.poll();
  EXPECT_EQ(c.clips(), std::vector<std::string>{"복사한 글"});
  EXPECT_EQ(names(takeEvents(c.web())), std::vector<std::string>{"quovin-state"});
  c.poll();
  EXPECT_TRUE(c.board().reads.empty()) << "no change, no read";

  // Our own copies: the page's "copy", a card's copy and a protected copy.
  ASSERT_EQ(c.command("copy", {{"text", "우리 복사"}}).result, true);
  c.poll();
  c.cards().upsertUnprotected(
      {{"id", "A"}, {"type", "text"}, {"title", "메모"}, {"value", "카드"}});
  ASSERT_EQ(c.command("copyCard", {{"id", "A"}}).result, true);
  c.poll();
  // None of the three copies above may enter the history, and the protected one matters most,
  // since a clip would outlast its 30 seconds.
  ASSERT_TRUE(c.app->readAccess().copyProtected("비밀", std::nullopt, 30));
  c.poll();
  EXPECT_EQ(c.clips(), std::vector<std::string>{"복사한 글"});

  // One read at a time; a copy made while it is on its way is taken by the next poll.
  c.board().foreignCopy("첫째");
  // One second is two ticks, yet a single read is pending, because the second tick finds the first
  // read unanswered and does not start another.
  c.fakes.scheduler.advance(Duration(1.0));
  EXPECT_EQ(c.board().reads.size(), 1u);
  // The pasteboard changes while the read begun for "첫째" is still open. That read's answer no
  // longer matches what is on the pasteboard and is thrown away, so "첫째" never shows up, and the
  // next poll picks up "둘째".
  c.board().foreignCopy("둘째");
  c.board().answerReads();
  EXPECT_EQ(c.clips(), std::vector<std::string>{"복사한 글"});
  c.poll();
  EXPECT_EQ(c.clips(), (std::vector<std::string>{"둘째", "복사한 글"}));

  // Copying an older clip again moves it to the front.
  c.board().foreignCopy("복사한 글");
  c.poll();
  // Still two entries: the repeated text is moved, not added a second time.
  EXPECT_EQ(c.clips(), (std::vector<std::string>{"복사한 글", "둘째"}));

  // Switched off, nothing more is taken.
  c.history({{"action", "setEnabled"}, {"enabled", false}});
  c.board().foreignCopy("끈 뒤");
  c.poll();
  EXPECT_EQ(c.clips().size(), 2u);
}

// Goes through the three ways in which capture stops and resumes: a locked screen, sleep that ends
// unlocked, and sleep that ends at the lock screen. In each, what was copied during the pause
// stays out of the history after it ends.
TEST(ClipboardCapture, PausedWhileLockedAndAsleepUntilTheSessionIsBack) {
  Clipboard c(startingWith({{"clipboardAutoCapture", true}}));
  // The app registered itself here as the listener, so calling the methods directly stands for the
  // system's own events.
  SystemEventsDelegate& system = *c.fakes.systemEvents.delegate;

  system.screenLocked();
  // Still on the pasteboard after the unlock, where the next poll could see it. Resuming has to
  // count the present content as already seen.
  c.board().foreignCopy("잠긴 동안");
  c.poll();
  system.screenUnlocked();
  c.poll();
  EXPECT_TRUE(c.clips().empty()) << "copied while locked";

  // A wake without a lock screen resumes at once; a locked one waits for the unlock.
  system.systemWillSleep();
  // Both values are set before the wake event, because they describe the session that the app
  // finds on waking and decide whether it resumes at once.
  c.fakes.systemEvents.active = true;
  c.fakes.systemEvents.locked = false;
  system.systemDidWake();
  c.board().foreignCopy("깬 뒤");
  c.poll();
  EXPECT_EQ(c.clips(), std::vector<std::string>{"깬 뒤"});

  system.systemWillSleep();
  // The same wake with the screen locked. This time the event alone must not end the pause, so the
  // copy made now is ignored.
  c.fakes.systemEvents.locked = true;
  system.systemDidWake();
  c.board().foreignCopy("잠금 화면");
  c.poll();
  EXPECT_EQ(c.clips().size(), 1u);
  // Ends the pause. "잠금 화면" is not taken late, and the copy made from here on is the next clip.
  system.sessionBecameActive();
  c.board().foreignCopy("돌아온 뒤");
  c.poll();
  EXPECT_EQ(c.clips(), (std::vector<std::string>{"돌아온 뒤", "깬 뒤"}));
}

TEST(ClipboardCapture, AFailureToKeepIsANoticeAndChangesNothing) {
  // The revision starts at its upper limit, so one more change to the history cannot be counted
  // and the capture has to fail.
  Clipboard c(startingWith({{"clipboardAutoCapture", true},
                            {"clipboardRevision", ClipboardHistoryState::revisionLimit}}));
  c.board().foreignCopy("더는 못 넣음");
  c.poll();
  EXPECT_TRUE(c.clips().empty());
  const auto events = takeEvents(c.web());
  // A single event also means that no state was published, which fits a history that did not
  // change.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], std::make_pair(std::string("quovin-notice"), Json(kCaptureFailed)));
  // Capture goes on: the same content is not tried again, the next copy is.
  c.poll();
  // The failed copy counts as seen. Without that the notice would come back every half second for
  // as long as the text stayed on the pasteboard.
  EXPECT_TRUE(takeEvents(c.web()).empty());
}

TEST(ClipboardCapture, TheQuitStopsThePoll) {
  Clipboard c;
  // Taken before the quit, so the check depends on the difference and not on how many timers the
  // app runs in total.
  const std::size_t timers = c.fakes.scheduler.activeTimers();
  c.app->applicationWillTerminate();
  // The poll, and the native card list's ticker with it.
  EXPECT_EQ(c.fakes.scheduler.activeTimers(), timers - 2);
}

// Every row starts a new app, prepares it, sends one "clipboardHistory" request and compares the
// answer. Refusals are also checked for side effects on the content, the pasteboard and the page,
// and accepted requests for the resulting list.
TEST(ClipboardHistoryCommand, Answers) {
  struct Case {
    // May be null when the fresh app is already in the state that the row needs.
    const char* name;
    std::function<void(Clipboard&)> prepare;
    Json payload;
    std::optional<Json> result; // "state" for the sanitized state
    std::optional<std::string> error;
    // Left empty in a row without a state result, it does not claim an empty history. The content
    // is then compared with what it was before the request, so the rows with a full history need
    // not list their 50 clips.
    std::vector<std::string> clips; // afterwards
  };
  // Fills the history up to its limit of 50, with "글 1" at the front and "글 50" as the oldest at
  // the end.
  const auto full = [](Clipboard& c) {
    Json clips = Json::array();
    for (int i = 1; i <= 50; ++i)
      clips.push_back({{"id", "c" + std::to_string(i)}, {"text", "글 " + std::to_string(i)}});
    c.cards().savePreferences({{"clips", clips}});
  };
  const auto one = [](Clipboard& c) {
    c.cards().savePreferences({{"clips", {{{"id", "c1"}, {"text", "하나"}}}}});
  };
  // The new clip takes the front and the oldest, "글 50", drops out: 1 + 49 is again 50.
  std::vector<std::string> fiftyAfterEviction = {"새 글"};
  for (int i = 1; i <= 49; ++i)
    fiftyAfterEviction.push_back("글 " + std::to_string(i));
  // A marker for the table. The real sanitized state differs from row to row, so it is fetched
  // from the app when the answer is compared.
  const Json state = "state";
  // A number in place of a Boolean is treated in two ways: "enabled" set to 1 is refused, while
  // "replaceOldest" set to 1 counts as no consent and the request is answered with the question
  // again. A capture whose "text" is missing or null reads the pasteboard, whereas a text of
  // spaces is a given text and is refused as empty. The long text has 20,001 characters and is
  // refused as too large.
  const Case cases[] = {
      {"inactive",
       [](Clipboard& c) { c.fakes.application.active = false; },
       {{"action", "clear"}},
       std::nullopt,
       kReturnToApp,
       {}},
      {"panel hidden",
       [](Clipboard& c) { c.fakes.panel()->orderOut(); },
       {{"action", "setEnabled"}, {"enabled", true}},
       std::nullopt,
       kReturnToApp,
       {}},
      {"no action",
       nullptr,
       Json::object(),
       std::nullopt,
       "지원하지 않는 클립보드 요청이에요.",
       {}},
      {"unknown action",
       nullptr,
       {{"action", "paste"}},
       std::nullopt,
       "지원하지 않는 클립보드 요청이에요.",
       {}},
      {"remove without id",
       one,
       {{"action", "remove"}, {"id", 1}},
       std::nullopt,
       "클립보드 항목을 찾지 못했어요.",
       {"하나"}},
      {"remove of an unknown id",
       one,
       {{"action", "remove"}, {"id", "x"}},
       state,
       std::nullopt,
       {"하나"}},
      {"remove", one, {{"action", "remove"}, {"id", "c1"}}, state, std::nullopt, {}},
      {"clear", one, {{"action", "clear"}}, state, std::nullopt, {}},
      {"setEnabled 1",
       nullptr,
       {{"action", "setEnabled"}, {"enabled", 1}},
       std::nullopt,
       "자동 수집 설정 오류",
       {}},
      {"capture keeps the spaces",
       nullptr,
       {{"action", "capture"}, {"text", " 양쪽 "}},
       state,
       std::nullopt,
       {" 양쪽 "}},
      {"capture of spaces",
       nullptr,
       {{"action", "capture"}, {"text", "   "}},
       std::nullopt,
       ClipboardHistoryFailure::text(ClipboardHistoryError::empty),
       {}},
      {"capture too long",
       nullptr,
       {{"action", "capture"}, {"text", std::string(20'001, 'a')}},
       std::nullopt,
       ClipboardHistoryFailure::text(ClipboardHistoryError::tooLarge),
       {}},
      {"capture into a full history",
       full,
       {{"action", "capture"}, {"text", "새 글"}},
       Json{{"requiresReplacement", true}},
       std::nullopt,
       {}},
      {"replaceOldest not a Boolean",
       full,
       {{"action", "capture"}, {"text", "새 글"}, {"replaceOldest", 1}},
       Json{{"requiresReplacement", true}},
       std::nullopt,
       {}},
      {"capture replacing the oldest",
       full,
       {{"action", "capture"}, {"text", "새 글"}, {"replaceOldest", true}},
       state,
       std::nullopt,
       fiftyAfterEviction},
      {"capture from the clipboard",
       [](Clipboard& c) { c.board().foreignCopy("붙인 글"); },
       {{"action", "capture"}},
       state,
       std::nullopt,
       {"붙인 글"}},
      {"capture of a concealed clipboard",
       [](Clipboard& c) {
         // The mark stands next to an ordinary text type, so the text could be read, and it is the
         // mark that must prevent the capture.
         c.board().foreignCopy("암호", {{"UTF8_STRING", "org.nspasteboard.ConcealedType"}});
       },
       {{"action", "capture"}},
       std::nullopt,
       "보호되거나 비공개로 표시된 내용은 클립보드 목록에 저장할 수 없어요.",
       {}},
      {"capture of an empty clipboard",
       nullptr,
       {{"action", "capture"}, {"text", nullptr}},
       std::nullopt,
       "클립보드가 비어 있어요. 텍스트를 복사한 뒤 다시 눌러주세요.",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clipboard h;
    if (c.prepare)
      c.prepare(h);
    // Taken after the preparation, so that the clips and copies it made do not count as effects of
    // the request.
    const Json before = h.content();
    const long count = h.board().count;
    h.web().evaluated.clear();
    // The request under test. Its answer is complete on return, including any pasteboard read that
    // it needed.
    const Answer answer = h.history(c.payload);
    EXPECT_EQ(answer.error, c.error);
    if (c.result == state) {
      // Compared with the state as it is after the request, so an answer built before the change
      // was saved would not match.
      EXPECT_EQ(answer.result, h.cards().sanitizedState());
    } else {
      EXPECT_EQ(answer.result, c.result);
    }
    if (c.clips.empty() && c.result != state) {
      EXPECT_EQ(h.content(), before) << "a refusal changes nothing";
      // An unchanged count means that a refused request did not write to the pasteboard either.
      EXPECT_EQ(h.board().count, count);
      EXPECT_TRUE(takeEvents(h.web()).empty());
    }
    if (c.result == state) {
      EXPECT_EQ(h.clips(), c.clips);
    }
  }
}

// Capture is off at the start, so the first request changes nothing and still has to be answered
// with the state. The second one is a real change and is followed through to the poll.
TEST(ClipboardHistoryCommand, ASettingThatIsAlreadySoSavesAndPublishesNothing) {
  Clipboard c;
  const Json before = c.app->state();
  c.web().evaluated.clear();
  const Answer answer = c.history({{"action", "setEnabled"}, {"enabled", false}});
  EXPECT_EQ(answer.result, c.cards().sanitizedState());
  // Compares the whole state and not just the private content, so a revision that was raised for
  // nothing would show.
  EXPECT_EQ(c.app->state(), before);
  EXPECT_TRUE(takeEvents(c.web()).empty());

  // Switching on takes effect at once, with what is on the clipboard as seen.
  c.board().foreignCopy("이미 있던 것");
  c.history({{"action", "setEnabled"}, {"enabled", true}});
  // Exactly 1: the real switch counted once, and the request before it, which changed nothing, did
  // not count.
  EXPECT_EQ(c.content()["clipboardRevision"], 1);
  EXPECT_TRUE(c.app->companionsController().state().clipboardObserver.enabled());
  c.poll();
  // The copy was made before the switch, so it is treated as seen even though no poll had looked
  // at it.
  EXPECT_TRUE(c.clips().empty());
}

// Removing a clip must not be undone by the poll while the text is still on the pasteboard. The
// removal therefore marks the present content as the app's own, whatever it is by then.
TEST(ClipboardHistoryCommand, ARemovedClipStillOnTheClipboardIsNotTakenBack) {
  Clipboard c(startingWith({{"clipboardAutoCapture", true}}));
  c.board().foreignCopy("지울 글");
  c.poll();
  ASSERT_EQ(c.clips(), std::vector<std::string>{"지울 글"});
  // Ids are given at capture, so the one to remove has to be read from the stored clip.
  const std::string id = c.content()["clips"][0]["id"];
  // The poll has not seen a later copy yet when the clip is removed.
  c.board().foreignCopy("또 복사");
  // At this point the pasteboard holds "또 복사", which the poll has not seen. The removal marks that
  // change as the app's own, so the next poll skips it too and the list stays empty.
  c.history({{"action", "remove"}, {"id", id}});
  c.poll();
  EXPECT_TRUE(c.clips().empty());
  EXPECT_EQ(c.app->companionsController().state().clipboardObserver.ownChangeCount(),
            c.board().count);
}

// A store with a migration backup that the protection key retires.
std::function<void(test::FakePlatform&)> withMigrationBackup() {
  // Two different keys are at work: the storage key opens the state document, and the protection
  // key opens the sealed backup within the same vault. That is why the backup can be retired only
  // after the user has authenticated.
  return [](test::FakePlatform& fakes) {
    const std::vector<std::uint8_t> storageKey(32, 0x07);
    const SecretBytes protectionKey(std::vector<std::uint8_t>(32, 0x42));
    fakes.keychain.put(vaultKeyService(fakes.bundle.id), kVaultKeyAccount, storageKey);
    fakes.keychain.put(kProtectionKeyService, kProtectionKeyAccount, protectionKey.span());
    // The password that the granted run types into the dialog. The two strings have to agree.
    fakes.authenticator.loginPassword = "pw";
    Vault vault(fakes.folders.data / kStorageFolderName, SecretBytes(storageKey));
    Json document = Vault::defaultState();
    document["privateContent"]["clips"] = {{{"id", "c1"}, {"text", "옛 글"}}};
    document["protectedStorageVersion"] = 1;
    // The envelope below is sealed under this same reference, which is how the document leads to
    // its backup.
    document["protectedBackupRef"] = "5B0E1E56-9C9A-4D5C-8B59-0B5B3C2A1F00";
    test::sealEnvelope(
        vault, protectionKey, document["protectedBackupRef"], "migration-backup",
        {{"version", 1}, {"state", Json::object()}, {"migratedReferences", Json::object()}});
    // Saved last, once the document holds the reference and the envelope it points to has been
    // written.
    vault.saveState(document);
  };
}

// Runs the same clearing twice, once cancelled and once granted. The clips and the backup go
// together or stay together, so a cancelled dialog must leave both as they were.
TEST(ClipboardHistoryCommand, ClearingFirstRetiresAMigrationBackupWithTheKey) {
  for (const bool granted : {false, true}) {
    SCOPED_TRACE(granted ? "granted" : "cancelled");
    Clipboard c(withMigrationBackup());
    // Without a backup waiting for cleanup, clearing would need no key, and the rest of the test
    // would have nothing to show.
    ASSERT_TRUE(c.cards().protectedCards().needsProtectedBackupCleanup());
    // Capturing and switching never ask.
    EXPECT_EQ(c.history({{"action", "capture"}, {"text", "새 글"}}).error, std::nullopt);
    EXPECT_TRUE(c.fakes.authenticator.contexts.empty());

    Answers answers;
    // Sent directly rather than through history(), because the answer comes after the dialog and
    // must not be there yet.
    c.app->handleCommand("clipboardHistory", {{"action", "clear"}}, answers.handler());
    ASSERT_TRUE(c.app->protection().authenticating());
    EXPECT_EQ(c.fakes.authenticator.last()->reason,
              "이전 복구 기록을 정리하고 클립보드 기록을 삭제합니다.");
    EXPECT_EQ(answers.count(), 0u);
    if (granted)
      c.fakes.authenticator.last()->type("pw");
    else
      c.fakes.authenticator.last()->cancel();
    // Work on the serial queue can post to the main queue and the other way round, so both are run
    // until neither has anything left. The sum makes sure that both run on each pass, where ||
    // would skip the second one.
    while (c.fakes.mainQueue.runAll() + c.fakes.serialQueues.front()->runAll() > 0) {
    }
    ASSERT_EQ(answers.count(), 1u);
    if (!granted) {
      EXPECT_EQ(answers.only().error, kCancelled);
      // "새 글" was captured above without a dialog, so the cancelled run still has two clips, the
      // newer one in front.
      EXPECT_EQ(c.clips(), (std::vector<std::string>{"새 글", "옛 글"}));
      EXPECT_TRUE(c.cards().protectedCards().needsProtectedBackupCleanup());
      continue;
    }
    EXPECT_EQ(answers.only().error, std::nullopt);
    EXPECT_EQ(answers.only().result, c.cards().sanitizedState());
    EXPECT_TRUE(c.clips().empty());
    EXPECT_FALSE(c.cards().protectedCards().needsProtectedBackupCleanup());
  }
}

// Reading by hand is looser than automatic capture on one point, generated content, and just as
// strict on protected content. Each refusal has its own text, which tells the user what to do
// next.
TEST(ClipboardCommands, TheClipboardIsReadWhenItAnswers) {
  Clipboard c;
  c.board().foreignCopy(" 그대로 ");
  // The spaces around the text come back untouched, so reading does not trim.
  EXPECT_EQ(c.command("clipboard").result, " 그대로 ");

  // Changed while it was read.
  Answers answers;
  // Sent directly so that the read stays open while the pasteboard changes below.
  c.app->handleCommand("clipboard", Json::object(), answers.handler());
  EXPECT_EQ(answers.count(), 0u) << "answered when the pasteboard answers";
  // The answer must be neither the old nor the new text: a content that changed during the read is
  // reported, and the user is asked to fetch it again.
  c.board().foreignCopy("그 사이");
  c.board().answerReads();
  EXPECT_EQ(answers.only().error, kChanged);

  // Auto-generated content may be taken by hand; our own protected copy never.
  c.board().foreignCopy("자동", {{"UTF8_STRING", "org.nspasteboard.AutoGeneratedType"}});
  EXPECT_EQ(c.command("clipboard").result, "자동");
  ASSERT_TRUE(c.app->readAccess().copyProtected("비밀", std::nullopt, 30));
  // Takes away every mark that the protected copy carried. The refusal that follows must then come
  // from the app knowing that this copy is its own.
  c.board().types = {"UTF8_STRING"}; // even were the marks lost
  EXPECT_EQ(c.command("clipboard").error,
            "보호되거나 비공개로 표시된 내용은 클립보드 목록에 저장할 수 없어요.");
  // The refusal came before any read was requested, so the secret was not fetched and then
  // dropped.
  EXPECT_TRUE(c.board().reads.empty());

  c.board().foreignCopy(std::nullopt, {{"image/png"}});
  EXPECT_EQ(c.command("clipboard").error,
            "텍스트만 가져올 수 있어요. 이미지나 파일 대신 텍스트를 복사해주세요.");
  // The byte 0xFF cannot occur in UTF-8, so this content is treated like an image and not passed
  // on in repaired form.
  c.board().foreignCopy("a\xff");
  EXPECT_EQ(c.command("clipboard").error,
            "텍스트만 가져올 수 있어요. 이미지나 파일 대신 텍스트를 복사해주세요.");
}

// One menu item has two targets. With the panel in focus the text goes to the page as an event,
// and otherwise the window that has the focus does its own pasting.
TEST(ClipboardCommands, PasteGoesToThePageWhenThePanelHasTheFocus) {
  Clipboard c;
  // Chooses the menu item, answers the read it may have started and returns what reached the page,
  // so each call below covers a whole paste.
  const auto paste = [&] {
    findMenuItem(c.app->shell().mainMenu, "붙여넣기")->run();
    c.board().answerReads();
    return takeEvents(c.web());
  };
  c.board().foreignCopy("붙일 글");
  // A precondition: the first two pastes depend on the panel having the focus.
  ASSERT_TRUE(c.fakes.panel()->key);
  EXPECT_EQ(paste(), (std::vector<std::pair<std::string, Json>>{{"quovin-paste", "붙일 글"}}));
  c.board().foreignCopy(std::nullopt, {{"image/png"}});
  // Without text the page gets a notice in place of the paste event, so the user learns why
  // nothing was inserted.
  EXPECT_EQ(paste(),
            (std::vector<std::pair<std::string, Json>>{
                {"quovin-notice",
                 "텍스트만 가져올 수 있어요. 이미지나 파일 대신 텍스트를 복사해주세요."}}));
  // Neither of the pastes so far, not even the refused one, was passed on to the native paste as
  // well, which could have inserted the content twice.
  EXPECT_EQ(c.fakes.fakeMenus.pastes, 0);

  // A card window has the focus: its own paste.
  c.fakes.panel()->key = false;
  // No event may reach the page here, not even the notice about the image that is still on the
  // pasteboard.
  EXPECT_TRUE(paste().empty());
  EXPECT_EQ(c.fakes.fakeMenus.pastes, 1);
}

} // namespace
} // namespace zindle::clipboard_commands_test
