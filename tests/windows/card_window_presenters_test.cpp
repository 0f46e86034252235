// The card window presenters and "protectedCard": viewers kept under their read
// lease, the protected editor on an edit lease of its own, its save in both forms,
// and the commands that wait while an editor is open.
#include "base/base64.h"
#include "cards/cards_controller.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "support/faulty_file_system.h"
#include "support/protected_app.h"
#include "windows/card_windows_controller.h"

#include <gtest/gtest.h>

namespace zindle::card_window_presenters_test {
namespace {

constexpr const char* kReadTimeOver = "내용 보기 시간이 끝났어요. 다시 인증해주세요.";
// The expected texts are written out here, so a change of wording in the program fails a test.
constexpr const char* kEditorGone = "편집 시간이 만료됐거나 앱이 잠겼어요.";
constexpr const char* kUnprotectReason = "보호를 해제하여 일반 카드로 표시합니다.";

// Expects exactly one answer. With none it records the failure and returns an empty answer, since
// back() on an empty list would be undefined; with several it returns the last.
const test::Answer& only(test::Answers& answers) {
  EXPECT_EQ(answers.count(), 1u);
  static const test::Answer none;
  return answers.count() ? answers.all().back() : none;
}

struct Presenters : test::ProtectedApp {
  using test::ProtectedApp::ProtectedApp;

  // "protectedCard" for `id`, authenticating when the command asks.
  test::Answers& open(const std::string& id, const std::string& action) {
    auto& answers = send("protectedCard", {{"id", id}, {"action", action}});
    // A dialog is not certain: a view within a running read lease opens at once, and then there is
    // nothing to authenticate.
    if (dialogOpen())
      authenticate();
    return answers;
  }
  // The open windows, each with its token. A closed window leaves the list and the later ones move
  // down, so closing index 0 twice closes two different windows.
  const std::vector<std::pair<std::string, std::shared_ptr<NativeCardWindow>>>& windows() const {
    return app->cardWindows().state().cardWindows.windows();
  }
  test::FakeCardWindowView& view(std::size_t index) {
    return static_cast<test::FakeCardWindowView&>(windows().at(index).second->view());
  }
  // Needs a lease to be stored for the card; where it may have ended, call stored() directly and
  // compare with nullptr.
  const ProtectedReadSessions::Entry& lease(const std::string& id) {
    return *app->readAccess().readSessions().stored(id);
  }
  // The history of what the page was told, one value for each event, and not the present state.
  std::vector<bool> editing() const {
    std::vector<bool> active;
    for (const Json& detail : details("quovin-protected-editing"))
      active.push_back(detail.at("active").get<bool>());
    return active;
  }
  // Saves the editor at `index` as the user typed it; the error, if any.
  std::optional<std::string> save(std::size_t index, const std::string& memo, bool protect = true) {
    test::FakeCardWindowView& editor = view(index);
    editor.memo = memo;
    editor.protect = protect;
    // Taken before the save, because a successful one removes the window from the list and its
    // outcome could no longer be read through the index.
    const auto window = windows().at(index).second;
    editor.press(CardWindowAction::save);
    settle();
    return window->cleared() ? std::nullopt : std::optional(window->message());
  }
};

TEST(Presenters, ViewersOfOneLeaseShareItsSetUntilItEnds) {
  Presenters p;
  p.protect("A");
  EXPECT_EQ(only(p.open("A", "view")).result, Json(true));
  EXPECT_EQ(only(p.open("A", "view")).result, Json(true));
  EXPECT_EQ(p.dialogs(), 1) << "the second within the lease asks nothing";
  // Copied, since the entry it comes from does not outlive the lock further down.
  const std::string leaseID = p.lease("A").leaseID;
  ASSERT_EQ(p.windows().size(), 2u);
  EXPECT_NE(p.windows()[0].first, p.windows()[1].first) << "a token each, never the card id";
  EXPECT_EQ(p.app->cardWindows().state().readSessionWindows.at(leaseID).size(), 2u);

  p.view(0).userClose();
  EXPECT_EQ(p.app->cardWindows().state().readSessionWindows.at(leaseID).size(), 1u);
  // The second viewer has moved to index 0.
  p.view(0).userClose();
  EXPECT_TRUE(p.app->cardWindows().state().readSessionWindows.at(leaseID).empty())
      << "an emptied set stays";

  p.open("A", "view");
  p.open("A", "view");
  // Ending the lease removes its key from the map, unlike closing the last viewer by hand, which
  // leaves an empty set behind.
  p.send("lockCard", {{"id", "A"}});
  EXPECT_TRUE(p.windows().empty()) << "the lease's end closes both";
  EXPECT_FALSE(p.app->cardWindows().state().readSessionWindows.contains(leaseID));
}

TEST(Presenters, AStaleLeaseOrRevisionOpensNothing) {
  Presenters p;
  p.protect("A");
  p.open("A", "view");
  // A copy, so it keeps the old revision when the store changes below.
  const ProtectedReadSessions::Entry lease = p.lease("A");
  const Json card = p.cards().protectedCards().readProtected("A", test::protectionKey()).card;
  p.protect("A", "바뀐 값"); // the store moved on; nothing published yet
  // Refused because the lease's revision is no longer the store's. The next call shows that a
  // protected card with no lease at all is refused as well.
  EXPECT_FALSE(p.app->cardWindows().presentCard(card, std::nullopt, true, lease));
  EXPECT_FALSE(p.app->cardWindows().presentCard(card, std::nullopt, true, std::nullopt));
  EXPECT_EQ(p.windows().size(), 1u) << "only the viewer opened first";
  EXPECT_TRUE(p.app->protection().state().protectedEditors.empty());
}

TEST(Presenters, ALockDuringTheAuthenticationOpensNothing) {
  Presenters p;
  p.protect("A");
  // Sent directly, because open() would answer the dialog and leave no moment for the lock to come
  // in between.
  auto& answers = p.send("protectedCard", {{"id", "A"}, {"action", "edit"}});
  p.send("lockProtected");
  // The waiting command must be answered with an error; otherwise the page would wait for it
  // without end.
  EXPECT_TRUE(only(answers).error);
  EXPECT_TRUE(p.windows().empty());
  EXPECT_TRUE(p.editing().empty());
}

TEST(Presenters, PayloadsAreCheckedBeforeAnyAuthentication) {
  Presenters p;
  p.protect("A");
  p.cards().upsertUnprotected({{"id", "B"}, {"type", "text"}, {"title", "t"}, {"value", "v"}});
  // In turn: an unknown action, no action, a card that is not protected, no id, and an id that
  // does not exist. They share one error text.
  for (const Json& payload : {Json{{"id", "A"}, {"action", "open"}}, Json{{"id", "A"}},
                              Json{{"id", "B"}, {"action", "view"}}, Json{{"action", "view"}},
                              Json{{"id", "Z"}, {"action", "edit"}}})
    EXPECT_EQ(only(p.send("protectedCard", payload)).error, "보호 카드를 찾을 수 없어요.")
        << payload;
  EXPECT_EQ(p.dialogs(), 0);
}

TEST(Presenters, ThePageHearsWhetherAnyEditorIsOpen) {
  Presenters p;
  p.protect("A");
  p.protect("B");
  EXPECT_EQ(only(p.open("A", "edit")).result, Json(true));
  EXPECT_EQ(only(p.open("B", "edit")).result, Json(true));
  ASSERT_EQ(p.app->protection().state().protectedEditors.size(), 2u);
  p.view(0).userClose();
  p.view(0).userClose();
  // Two openings give true twice. The first close still leaves an editor, so it says true again,
  // and only the last close says false.
  EXPECT_EQ(p.editing(), (std::vector<bool>{true, true, true, false}));
}

TEST(Presenters, AnEditorLivesOnItsOwnLeaseAndExtendsByWhatWasGranted) {
  Presenters p;
  p.protect("A");
  p.open("A", "edit");
  // These names refer into the map entry, so they are good only while this editor stays
  // registered.
  const auto& [token, editor] = *p.app->protection().state().protectedEditors.begin();
  EXPECT_NE(editor.permission->leaseID(), p.lease("A").leaseID);
  // The editor is not in the read lease's set of windows, which is why revoking that lease below
  // cannot close it.
  EXPECT_FALSE(p.app->cardWindows().state().readSessionWindows.contains(p.lease("A").leaseID));

  p.app->readAccess().revokeReadSessions(p.app->readAccess().readSessions().invalidate("A"));
  EXPECT_TRUE(p.app->cardWindows().validProtectedEditor(token))
      << "the read lease's end leaves it open";

  p.fakes.scheduler.advance(Duration(280)); // 20 s left: the prompt shows
  const auto window = p.windows().at(0).second;
  ASSERT_TRUE(window->lifetime().extensionPromptVisible());
  p.view(0).press(CardWindowAction::extendEditing);
  EXPECT_FALSE(window->cleared());
  // The new time counts from now and is not added to what was left: 280 seconds in, the deadline
  // is 580 and not 600.
  EXPECT_EQ(*window->lifetime().displayDeadline(), p.fakes.clock.uptime() + Duration(300));
}

TEST(Presenters, ASaveInTheBackgroundFailsWithoutAskingAndKeepsTheKey) {
  Presenters p;
  p.protect("A");
  p.open("A", "edit");
  const auto& [token, editor] = *p.app->protection().state().protectedEditors.begin();
  // Holds the permission itself, so the key can be checked after the save whatever happens to the
  // editor.
  const auto permission = editor.permission;
  Json record = p.windows().at(0).second->draft().card();
  record["value"] = "새 값";
  p.fakes.application.active = false;
  // The outer optional tells whether the completion ran, the inner one whether it brought an
  // error. A save that never answers is thus different from one that succeeds.
  std::optional<std::optional<Failure>> result;
  p.app->cardWindows().saveProtectedEdit(
      token, record, std::nullopt,
      [&](std::optional<Failure> error) { result = std::move(error); });
  p.settle();
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->description(), kEditorGone);
  // The one dialog is from opening the editor; the failed save asked for nothing more.
  EXPECT_EQ(p.dialogs(), 1);
  EXPECT_TRUE(permission->holdsKey());
  EXPECT_EQ(p.cards().protectedCards().readProtected("A", test::protectionKey()).card.at("value"),
            "비밀 값");
}

TEST(Presenters, TurningProtectionOffAlwaysAuthenticates) {
  Presenters p;
  p.protect("A");
  p.open("A", "edit");
  p.view(0).memo = "보이는 값";
  p.view(0).protect = false;
  // Pressed directly, since this save stops at a dialog and save() would read its outcome before
  // the answer.
  p.view(0).press(CardWindowAction::save);
  p.settle();
  ASSERT_EQ(p.dialogs(), 2) << "even with the edit lease good";
  EXPECT_EQ(p.fakes.authenticator.last()->reason, kUnprotectReason);
  p.authenticate();
  EXPECT_TRUE(p.windows().empty()) << "saved and closed";
  // Read here without a key, which shows that the card is now stored as an ordinary one.
  const auto card = p.cards().card("A");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->at("protected"), false);
  EXPECT_EQ(card->at("value"), "보이는 값");
}

TEST(Presenters, AProtectedSaveKeepsTheLeaseAndTellsThePageTheNewValues) {
  Presenters p;
  p.protect("A");
  p.open("A", "view");
  p.open("A", "edit");
  const std::string leaseID = p.lease("A").leaseID;
  // Stands for a sheet hanging from the viewer. Registered with the read lease, it has to close
  // together with that lease's viewer when the content changes.
  auto sheet = p.fakes.sheets.beginAlert(p.windows().at(0).second->view(), {}, [](long, auto) {});
  p.app->readAccess().registerReadSheet(sheet, &p.lease("A"));

  // Index 1 is the editor, as the viewer was opened first.
  EXPECT_EQ(p.save(1, "새 값"), std::nullopt);
  EXPECT_EQ(p.dialogs(), 1) << "the edit lease's key, no prompt";
  EXPECT_EQ(p.lease("A").leaseID, leaseID);
  // The lease keeps its id but moves on to the new revision. With the old one it would count as
  // stale and could open no window.
  EXPECT_EQ(p.lease("A").revision, *p.cards().protectedCards().protectedRevision("A"));
  EXPECT_TRUE(p.windows().empty()) << "the lease's viewer and the saved editor";
  EXPECT_FALSE(sheet->isOpen());
  EXPECT_EQ(p.cards().protectedCards().readProtected("A", test::protectionKey()).card.at("value"),
            "새 값");

  const std::vector<Json> updated = p.details("quovin-read-updated");
  ASSERT_EQ(updated.size(), 1u);
  // The exact count makes a field added to this event fail here, so nothing more about a protected
  // card reaches the page unnoticed.
  EXPECT_EQ(updated[0].size(), 7u);
  EXPECT_EQ(updated[0].at("value"), "새 값");
  EXPECT_EQ(updated[0].at("leaseID"), leaseID);
}

TEST(Presenters, ABookmarkIsStoredOnlyWithNewBytesAndNoLeaseMeansNoEvent) {
  Presenters p;
  p.protect("F", "a.pdf", "file");
  const std::vector<std::uint8_t> bookmark = {1, 2, 3};
  // Without new bytes first: a bookmark stored in that round would be found at once, and in the
  // second round only the new bytes can explain it.
  for (const bool newBytes : {false, true}) {
    SCOPED_TRACE(newBytes);
    p.open("F", "edit");
    // Opening the editor left a read lease behind. It is ended here so that the save finds none to
    // refresh.
    p.app->readAccess().revokeReadSessions(p.app->readAccess().readSessions().invalidate("F"));
    Json record = p.windows().at(0).second->draft().card();
    record["sourceBookmark"] = base64Encode(bookmark);
    std::optional<SecretBytes> bytes;
    if (newBytes)
      bytes = SecretBytes(std::vector<std::uint8_t>{'%', 'P', 'D', 'F', '2'});
    std::optional<std::optional<Failure>> result;
    p.app->cardWindows().saveProtectedEdit(
        p.windows().at(0).first, record, std::move(bytes),
        [&](std::optional<Failure> error) { result = std::move(error); });
    p.settle();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    const SecretBytes key = test::protectionKey();
    const auto stored = p.cards().sourceBookmark("F", &key);
    EXPECT_EQ(stored.has_value(), newBytes);
    if (stored) {
      EXPECT_TRUE(std::ranges::equal(stored->span(), bookmark));
    }
    EXPECT_TRUE(p.details("quovin-read-updated").empty()) << "no lease, no event";
    // Leaves no window open, so that index 0 is the new editor in the next round.
    p.app->cardWindows().stateForTesting().cardWindows.closeAll();
  }
}

TEST(Presenters, AFailedReadBackEndsTheLeaseButTheSaveStands) {
  // Declared before the app, which keeps a pointer to it and must be destroyed first.
  test::FaultyFileSystem faulty;
  Presenters p([&](test::FakePlatform& fakes) { fakes.fileSystem = &faulty; });
  p.protect("A");
  p.open("A", "edit");
  // The publication comes between the save and the read-back.
  p.web().onEvaluate = [&](const std::string& script) {
    if (script.find("quovin-state") != std::string::npos)
      faulty.failAt("open", EIO);
  };
  // No error is expected: the new value was already written when opening files began to fail.
  EXPECT_EQ(p.save(0, "새 값"), std::nullopt);
  // Both faults are lifted before the checks, as reading the card back below opens files again.
  // The hook goes first so that a further publication cannot bring the fault back.
  p.web().onEvaluate = nullptr;
  faulty.clear();
  // The new content could not be read for the lease, so the lease ends instead of going on with
  // the old content.
  EXPECT_EQ(p.app->readAccess().readSessions().stored("A"), nullptr);
  EXPECT_TRUE(p.details("quovin-read-updated").empty());
  EXPECT_EQ(p.cards().protectedCards().readProtected("A", test::protectionKey()).card.at("value"),
            "새 값");
}

TEST(Presenters, ClosingWithdrawsOnlyItsOwnLeasesCopy) {
  Presenters p;
  p.protect("A");
  p.protect("B");
  p.open("A", "view");
  p.open("B", "edit");
  // The editor's copy stays when the viewer closes, and goes with the editor.
  ASSERT_TRUE(p.view(1).copySelection("비밀"));
  EXPECT_TRUE(p.fakes.fakePasteboard.concealed);
  p.view(0).userClose();
  EXPECT_EQ(p.fakes.fakePasteboard.text, "비밀");
  // With the viewer gone the editor is at index 0.
  p.view(0).userClose();
  EXPECT_FALSE(p.fakes.fakePasteboard.text);

  p.open("A", "view");
  p.open("A", "view");
  ASSERT_TRUE(p.view(0).copySelection("값"));
  // Replaces the copy taken from card A's window, so the pasteboard now belongs to card B when A's
  // other viewer closes.
  p.send("copyCard", {{"id", "B"}});
  p.authenticate();
  p.view(1).userClose();
  EXPECT_TRUE(p.fakes.fakePasteboard.text) << "another lease's copy stays";
}

TEST(Presenters, GroupsAndTheListModeWaitForAnOpenEditor) {
  Presenters p;
  p.protect("A");
  p.open("A", "edit");
  EXPECT_EQ(only(p.send("cardGroups", {{"action", "create"}, {"name", "일"}})).error,
            "편집 중인 내용을 저장하거나 닫은 뒤 그룹을 변경해주세요.");
  EXPECT_EQ(
      only(p.send("savePreferences", {{"preferences", {{"settings", {{"theme", "mono"}}}}}})).error,
      "편집 중인 내용을 저장하거나 닫은 뒤 테마를 변경해주세요.");
  // Only a change of the list mode has to wait: "mono" is refused above, while the radius leaves
  // the mode as it is.
  EXPECT_TRUE(only(p.send("savePreferences", {{"preferences", {{"radius", 8}}}})).result)
      << "the same mode saves";
  p.view(0).userClose();
  // The very command refused at the start now passes, so it was the open editor that held it back.
  EXPECT_TRUE(only(p.send("cardGroups", {{"action", "create"}, {"name", "일"}})).result);
}

} // namespace
} // namespace zindle::card_window_presenters_test
