// The store's writes as the application makes them: on a storage queue of their own
// thread, landing through the main queue the test turns, while a gate in the file
// system holds a write on that queue for as long as a test needs. What happens
// during a write (a capture, an alert, a lock, a quit, a card window's save, a lost
// page, an import) waits its turn or goes on beside it; nothing refuses, spins or
// gets lost.
#include "app/legacy_import_action.h"
#include "bridge/message_bridge.h"
#include "bridge/page_scripts.h"
#include "bridge/panel_controller.h"
#include "cardlist/native_cards_controller.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "storage/store_writes.h"
#include "support/fake_card_window_view.h"
#include "support/faulty_file_system.h"
#include "support/legacy_folder.h"
#include "support/page_events.h"
#include "support/protected_app.h"
#include "windows/card_windows_controller.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace zindle::writes_in_flight_test {
namespace {

using test::Answers;

Json memo(const std::string& id, const std::string& value = "") {
  return {{"id", id}, {"type", "text"}, {"title", "메모 " + id}, {"value", value}};
}

// The file system's gate, made before the application that uses it.
struct Disk {
  test::FaultyFileSystem disk;
};

struct InFlight : Disk, test::ProtectedApp {
  explicit InFlight(const std::function<void(test::FakePlatform&)>& prepare = nullptr)
      : ProtectedApp([this, prepare](test::FakePlatform& fakes) {
          fakes.backgroundStoreWrites = true;
          fakes.fileSystem = &disk;
          if (prepare)
            prepare(fakes);
        }) {}

  StoreWrites& writes() const { return *app->store().writes; }
  bool turnUntil(const std::function<bool()>& done) { return fakes.mainQueue.turnUntil(done); }

  // Posts a command as the page does, under the current epoch, and answers nothing
  // for it yet; its answers come to what this returns.
  Answers& post(const std::string& method, const Json& payload) {
    sent.push_back(std::make_unique<Answers>());
    web().post(
        {{"method", method}, {"epoch", app->panel().state().stateEpoch}, {"payload", payload}},
        sent.back()->handler());
    return *sent.back();
  }
  // A memo saved through the page, its write held on the storage queue before its
  // rename: in flight until `disk.release()`.
  Answers& heldSave(const std::string& id) {
    disk.holdAt("rename");
    Answers& answers = post("saveCard", {{"card", memo(id, "값 " + id)}});
    EXPECT_TRUE(disk.waitUntilHeld());
    EXPECT_TRUE(writes().writing());
    return answers;
  }
  // The native list on the panel, as the default theme shows it.
  void showNativeList() {
    setTheme("mono");
    post("nativeCardsLayout", {{"visible", true},
                               {"x", 0},
                               {"y", 0},
                               {"width", 300},
                               {"height", 400},
                               {"viewportWidth", 300},
                               {"viewportHeight", 400}});
    fakes.mainQueue.runAll();
  }
  bool stored(const std::string& id) const { return cards().card(id).has_value(); }
  bool saved(const std::string& id) const {
    const Json document = app->store().vault->loadState();
    for (const Json& item : document["privateContent"]["items"])
      if (item["id"] == id)
        return true;
    return false;
  }
  std::vector<std::string> clips() const {
    std::vector<std::string> texts;
    for (const Json& clip : app->state()["privateContent"].value("clips", Json::array()))
      texts.push_back(clip["text"]);
    return texts;
  }
};

TEST(WritesInFlight, TwoClipboardCapturesBehindAWriteBothLandAndNothingSpins) {
  InFlight f;
  f.post("clipboardHistory", {{"action", "setEnabled"}, {"enabled", true}});
  f.landed();
  Answers& save = f.heldSave("A");

  // Each copy is read by a poll and queued once behind the write.
  for (const char* text : {"첫째", "둘째"}) {
    f.fakes.fakePasteboard.foreignCopy(text);
    f.fakes.scheduler.advance(Duration(0.5));
    f.fakes.fakePasteboard.answerReads();
    f.fakes.mainQueue.runAll();
  }
  EXPECT_TRUE(f.clips().empty());
  EXPECT_TRUE(f.writes().busy());

  f.disk.release();
  ASSERT_TRUE(f.turnUntil([&] { return save.count() == 1 && !f.writes().busy(); }));
  EXPECT_FALSE(save.only().error);
  EXPECT_EQ(f.clips(), (std::vector<std::string>{"둘째", "첫째"}));
  EXPECT_TRUE(f.saved("A"));
  EXPECT_EQ(f.app->store().vault->loadState()["privateContent"]["clips"].size(), 2u);
}

// A modal alert runs a loop of its own until it is dismissed, maybe for hours: the
// write lands and answers inside it, and a save asked for meanwhile goes through.
TEST(WritesInFlight, AModalAlertDuringAWriteLetsItLandAndLaterSavesGoThrough) {
  InFlight f;
  f.cards().upsertUnprotected(memo("before"));
  f.landed();
  Answers& first = f.heldSave("A");
  bool answeredWhileOpen = false;
  std::optional<std::string> secondError = "no answer";
  f.fakes.alerts.onShow = [&] {
    f.disk.release();
    answeredWhileOpen = f.turnUntil([&] { return first.count() == 1; });
    Answers& second = f.post("saveCard", {{"card", memo("B")}});
    if (f.turnUntil([&] { return second.count() == 1; }))
      secondError = second.only().error;
  };
  // The import refuses a store with cards, in an alert.
  f.app->legacyImport().importLegacy();
  ASSERT_TRUE(f.turnUntil([&] { return !f.fakes.alerts.shown.empty(); }));
  EXPECT_TRUE(answeredWhileOpen);
  EXPECT_FALSE(first.only().error);
  EXPECT_EQ(secondError, std::nullopt);
  EXPECT_TRUE(f.saved("A") && f.saved("B"));
}

TEST(WritesInFlight, AScreenLockDuringAWriteMasksAtOnceAndTheWriteLands) {
  InFlight f;
  f.protect("P");
  f.post("revealProtectedCard", {{"id", "P"}});
  f.authenticate();
  ASSERT_TRUE(f.turnUntil([&] { return f.app->readAccess().readSessions().size() == 1; }));
  Answers& save = f.heldSave("A");

  f.fakes.systemEvents.delegate->screenLocked();
  EXPECT_EQ(f.app->readAccess().readSessions().size(), 0u) << "masked before the write lands";
  EXPECT_EQ(f.heard("quovin-lock"), 1);
  EXPECT_TRUE(f.writes().writing());

  f.disk.release();
  ASSERT_TRUE(f.turnUntil([&] { return save.count() == 1 && !f.writes().busy(); }));
  EXPECT_FALSE(save.only().error);
  EXPECT_TRUE(f.stored("A") && f.saved("A"));
}

// An authentication that finds older protected cards seals them before its key goes
// on; a lock while that is written ends the request as the lock would have a moment
// earlier.
TEST(WritesInFlight, ALockWhileAnAuthenticationConvertsOlderCardsEndsItsRequest) {
  InFlight f([](test::FakePlatform& fakes) {
    const std::vector<std::uint8_t> key(32, 0x07);
    fakes.keychain.put(vaultKeyService(fakes.bundle.id), kVaultKeyAccount, key);
    Json document = Vault::defaultState();
    document["privateContent"]["items"].push_back({{"id", "L"},
                                                   {"type", "text"},
                                                   {"title", "옛 제목"},
                                                   {"value", "옛 값"},
                                                   {"protected", true}});
    Vault(fakes.folders.data / kStorageFolderName, SecretBytes(key)).saveState(document);
  });
  ASSERT_TRUE(f.cards().protectedCards().needsProtectedMigration());

  Answers& reveal = f.post("revealProtectedCard", {{"id", "L"}});
  f.disk.holdAt("rename");
  f.authenticate();
  // The key comes back from the storage queue; its conversion is written there.
  ASSERT_TRUE(f.turnUntil([&] { return f.writes().writing(); }));
  ASSERT_TRUE(f.disk.waitUntilHeld());
  f.fakes.systemEvents.delegate->screenLocked();
  f.disk.release();
  ASSERT_TRUE(f.turnUntil([&] { return reveal.count() == 1 && !f.writes().busy(); }));
  EXPECT_EQ(reveal.only().error, "인증 시간이 만료됐거나 앱이 잠겨 요청을 취소했어요.");
  EXPECT_EQ(f.app->readAccess().readSessions().size(), 0u);
  EXPECT_FALSE(f.cards().protectedCards().needsProtectedMigration()) << "converted all the same";
}

TEST(WritesInFlight, AQuitDuringAWriteWaitsForItsLandingAndAnswer) {
  InFlight f;
  std::vector<std::string> events;
  f.fakes.application.events = &events;
  f.web().answerValue = [&](const std::string&, WebView::ValueCompletion reply) {
    f.fakes.mainQueue.async([reply = std::move(reply)] { reply(Json(false)); });
  };
  Answers& save = f.heldSave("A");
  save.onAnswer = [&] { events.push_back("answered"); };
  EXPECT_EQ(f.app->applicationShouldTerminate(), TerminateReply::later);
  f.fakes.mainQueue.runAll();
  EXPECT_TRUE(f.fakes.application.terminateReplies.empty()) << "not while the write is held";

  f.disk.release();
  ASSERT_TRUE(f.turnUntil([&] { return !f.fakes.application.terminateReplies.empty(); }));
  EXPECT_EQ(f.fakes.application.terminateReplies, std::vector<bool>{true});
  test::expectInOrder(events, {"answered", "application.reply true"});
  EXPECT_FALSE(save.only().error);
  EXPECT_TRUE(f.saved("A"));
}

// The native list's own editor, for a new card and for one already stored: a save
// that comes during a write waits its turn instead of being refused, and what the
// user typed is what lands, in memory and on disk.
TEST(WritesInFlight, ANativeEditorsSaveDuringAWriteWaitsItsTurnAndKeepsItsText) {
  const struct {
    const char* name;
    NativeCardAction open;
  } cases[] = {
      {"a new card", NativeCardAction::add("text")},
      {"a stored card", NativeCardAction::forCard(NativeCardAction::Kind::edit, "E")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InFlight f;
    f.cards().upsertUnprotected(memo("E", "옛 본문"));
    f.landed();
    f.showNativeList();
    NativeCardsController& list = f.app->nativeCardsController();
    list.performNativeCardAction(c.open);
    ASSERT_EQ(list.state().editors.size(), 1u);
    test::FakeCardWindowView& editor = *f.fakes.fakeCardWindowViews.live.back();
    editor.title = "고친 제목";
    editor.memo = "새 본문";

    const std::string guidance = editor.message;
    Answers& save = f.heldSave("A");
    editor.press(CardWindowAction::save);
    EXPECT_EQ(editor.message, guidance) << "not refused while the write is held";
    EXPECT_EQ(list.state().editors.size(), 1u) << "waiting for the write";

    f.disk.release();
    ASSERT_TRUE(f.turnUntil([&] { return list.state().editors.empty() && !f.writes().busy(); }))
        << editor.message;
    EXPECT_FALSE(save.only().error);
    const auto edited = [](const Json& document) -> std::optional<Json> {
      for (const Json& item : document["privateContent"]["items"])
        if (item["title"] == "고친 제목")
          return item;
      return std::nullopt;
    };
    for (const Json& document : {f.cards().state(), f.app->store().vault->loadState()}) {
      const std::optional<Json> card = edited(document);
      ASSERT_TRUE(card);
      EXPECT_EQ(card->at("value"), "새 본문");
      EXPECT_EQ(document["privateContent"]["items"].size(), c.open.id.empty() ? 3u : 2u);
    }
    EXPECT_TRUE(f.saved("A"));
  }
}

// A protected card's editor saves with its edit lease's key: during a write it waits
// its turn, then seals what was typed, and its read lease follows the card.
TEST(WritesInFlight, AProtectedCardWindowsSaveDuringAWriteWaitsItsTurnAndSaves) {
  InFlight f;
  f.protect("P", "옛 비밀");
  f.post("protectedCard", {{"id", "P"}, {"action", "edit"}});
  f.authenticate();
  const auto& windows = f.app->cardWindows().state().cardWindows.windows();
  ASSERT_TRUE(f.turnUntil([&] { return windows.size() == 1; }));
  const std::shared_ptr<NativeCardWindow> window = windows.at(0).second;
  auto& editor = static_cast<test::FakeCardWindowView&>(window->view());
  editor.memo = "새 비밀";

  Answers& save = f.heldSave("A");
  editor.press(CardWindowAction::save);
  EXPECT_EQ(editor.message, "") << "not refused while the write is held";
  EXPECT_FALSE(window->cleared()) << "waiting for the write";

  f.disk.release();
  ASSERT_TRUE(f.turnUntil([&] { return window->cleared() && !f.writes().busy(); }))
      << editor.message;
  EXPECT_FALSE(save.only().error);
  EXPECT_TRUE(f.saved("A"));
  const SecretBytes key = test::protectionKey();
  EXPECT_EQ(f.cards().protectedCards().readProtected("P", key).card.at("value"), "새 비밀");
  EXPECT_EQ(f.app->store().vault->loadState(), f.cards().state()) << "memory follows the disk";
  const std::vector<Json> updated = f.details("quovin-read-updated");
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0].at("value"), "새 비밀");
}

// A refresh of the native list whose protected read fails during a write ends that
// lease at once: its key goes, and the page hears that nothing is unlocked.
TEST(WritesInFlight, ANativeRefreshWhoseReadFailsDuringAWriteEndsItsLease) {
  InFlight f;
  f.protect("s", "비밀");
  f.showNativeList();
  NativeCardsController& list = f.app->nativeCardsController();
  list.performNativeCardAction(NativeCardAction::forCard(NativeCardAction::Kind::unlock, "s"));
  f.authenticate();
  ASSERT_TRUE(f.turnUntil([&] { return list.state().values.count("s") == 1; }));
  // Masked, the value is dropped; shown again, it is read anew, from an envelope
  // that is gone meanwhile.
  list.stateForTesting().masked.insert("s");
  list.refreshNativeCards();
  const std::string reference = *f.cards().protectedCards().protectedRevision("s");
  std::filesystem::remove(f.fakes.folders.data / kStorageFolderName / (reference + ".protected"));

  Answers& save = f.heldSave("A");
  list.stateForTesting().masked.clear();
  f.web().evaluated.clear();
  list.refreshNativeCards();
  f.fakes.mainQueue.runAll();
  const auto unlocked = [&] {
    const std::vector<Json> states = f.details("quovin-native-cards-state");
    return states.empty() ? Json() : states.back().at("unlocked");
  };
  EXPECT_EQ(f.app->readAccess().readSessions().size(), 0u) << "ended before the write lands";
  EXPECT_TRUE(list.state().values.empty());
  EXPECT_EQ(unlocked(), Json(false));

  f.disk.release();
  ASSERT_TRUE(f.turnUntil([&] { return save.count() == 1 && !f.writes().busy(); }));
  EXPECT_FALSE(save.only().error);
  EXPECT_EQ(f.app->readAccess().readSessions().size(), 0u);
  EXPECT_FALSE(list.state().view->row("s")->state().readActive);
  EXPECT_EQ(unlocked(), Json(false));
}

TEST(WritesInFlight, AWebProcessLostDuringAWriteComesBackWithWhatLanded) {
  InFlight f;
  Answers& save = f.heldSave("A");
  f.web().loaded.clear();
  f.web().terminateWebProcess();
  ASSERT_EQ(f.web().loaded.size(), 1u) << "reloaded at once";

  f.disk.release();
  ASSERT_TRUE(f.turnUntil([&] { return save.count() == 1 && !f.writes().busy(); }));
  EXPECT_TRUE(f.stored("A"));
  EXPECT_EQ(f.web().userScripts,
            std::vector<std::string>{
                bootstrapScript(f.cards().sanitizedState(), f.app->panel().state().stateEpoch)});
  EXPECT_EQ(test::pageEventDetails(f.web().evaluated, "quovin-state").back(),
            f.cards().sanitizedState());
}

TEST(WritesInFlight, AFailedWriteLeavesMemoryAndDiskAsTheyWere) {
  InFlight f;
  f.cards().upsertUnprotected(memo("before"));
  f.landed();
  const Json state = f.cards().state();
  const Json saved = f.app->store().vault->loadState();
  f.disk.failAt("fsync", EIO);
  Answers& failed = f.post("saveCard", {{"card", memo("A")}});
  ASSERT_TRUE(f.turnUntil([&] { return failed.count() == 1 && !f.writes().busy(); }));
  EXPECT_TRUE(failed.only().error);
  EXPECT_EQ(f.cards().state(), state);
  EXPECT_EQ(f.app->store().vault->loadState(), saved);

  Answers& again = f.post("saveCard", {{"card", memo("A")}});
  ASSERT_TRUE(f.turnUntil([&] { return again.count() == 1; }));
  EXPECT_FALSE(again.only().error);
}

// An import queued ahead of a request replaces the store before the request runs:
// the request's epoch is stale by then, and it is refused.
TEST(WritesInFlight, AnImportAheadOfARequestLeavesItWithAStaleEpoch) {
  const SecretBytes legacyKey = randomKey();
  std::filesystem::path legacy;
  InFlight f([&](test::FakePlatform& fakes) {
    legacy = fakes.home / "Old Tindlebox";
    fakes.keychain.put(kReleaseKeyService, kVaultKeyAccount, legacyKey.span());
    test::writeLegacyFolder(legacy, test::memoLegacyFolder(), legacyKey);
  });
  const std::string epoch = f.app->panel().state().stateEpoch;
  f.disk.holdAt("rename");
  f.app->legacyImport().importLegacy();
  f.fakes.fakeFileDialogs.answer(legacy);
  ASSERT_TRUE(f.disk.waitUntilHeld());
  Answers& late = f.post("saveCard", {{"card", memo("A")}});

  f.disk.release();
  ASSERT_TRUE(f.turnUntil([&] { return late.count() == 1 && !f.writes().busy(); }));
  EXPECT_NE(f.app->panel().state().stateEpoch, epoch);
  EXPECT_EQ(late.only().error, kStaleEpochRefusal);
  EXPECT_FALSE(f.stored("A"));
  EXPECT_EQ(f.cards().state()["privateContent"]["items"].size(), 2u);
}

} // namespace
} // namespace zindle::writes_in_flight_test
