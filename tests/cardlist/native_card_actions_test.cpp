/*
 * Performs card actions on the native list's controller, directly or as the page's posted
 * commands, and checks their effect on the store, the clipboard and the list's notice. Most tests
 * first post a layout report, because the list drops actions while it is not shown, and then
 * publish so that the list holds the cards. Work that waits for an answer shows up as a sheet, a
 * menu or an authentication dialog in the fakes, and the test answers it there. Such an answer
 * counts only if the store's epoch is still the one it began under.
 */
#include "app/app_delegate.h"

#include "bridge/panel_controller.h"
#include "cardlist/native_cards_controller.h"
#include "cards/cards_controller.h"
#include "cards/memo_selection.h"
#include "support/protected_app.h"

#include <gtest/gtest.h>

namespace zindle::native_card_actions_test {
namespace {

using Kind = NativeCardAction::Kind;
using test::AppHarness;
using test::ProtectedApp;

// A visible list that fills the whole 300 by 400 viewport. Tests copy it and add a key, or post an
// empty object instead to hide the list.
const Json kReport = {{"visible", true},      {"x", 0},        {"y", 0},
                      {"width", 300},         {"height", 400}, {"viewportWidth", 300},
                      {"viewportHeight", 400}};

void showList(AppHarness& h) {
  ASSERT_EQ(h.post({{"method", "nativeCardsLayout"}, {"payload", kReport}}).result, Json(true));
}

// The store's save does not reach the list by itself; the publication hands it on. A test that
// wants the list to be out of date calls the store directly.
void addMemo(AppHarness& h, const std::string& id, const std::string& value) {
  h.cards().upsertUnprotected({{"id", id}, {"type", "text"}, {"title", id}, {"value", value}});
  h.app->panel().publishState(false);
}

// Needs a view to exist already, so it is used only after a layout has been posted.
NativeCardsView& view(AppHarness& h) {
  return *h.app->nativeCardsController().state().view;
}

void perform(AppHarness& h, const NativeCardAction& action) {
  h.app->nativeCardsController().performNativeCardAction(action);
}

// "내용 보기" on a protected card of the list, and the password.
void reveal(ProtectedApp& h, const std::string& id) {
  // The unlock only opens the password dialog; authenticate answers it, and settle lets the queued
  // work finish so that the row has its text.
  perform(h, NativeCardAction::forCard(Kind::unlock, id));
  h.authenticate();
  h.settle();
}

TEST(NativeCardActions, OrdinaryCommandsChangeTheStore) {
  AppHarness h;
  showList(h);
  addMemo(h, "a", "alpha");
  addMemo(h, "b", "beta");
  perform(h, NativeCardAction::pin("b", true));
  EXPECT_EQ(h.cards().card("b")->value("pinned", false), true);
  // Pinning moves "b" ahead of the card that was added first.
  EXPECT_EQ(view(h).orderedIDs(), (std::vector<std::string>{"b", "a"}));

  perform(h, NativeCardAction::forCard(Kind::copy, "a"));
  EXPECT_EQ(h.fakes.fakePasteboard.text, "alpha");
  EXPECT_TRUE(
      h.app->nativeCardsController().nativeCardsPendingIDs().empty()); // the reply came at once
  EXPECT_EQ(view(h).notice(), "복사했어요.");
  EXPECT_FALSE(view(h).noticeIsError());
  // The next action's answer takes its place.
  perform(h, NativeCardAction::pin("b", false));
  EXPECT_EQ(view(h).notice(), "");

  // The range runs from 1 up to but not including 3, which in "alpha" is "lp". The text is passed
  // along so that it can be compared with the card's present value.
  perform(h, NativeCardAction::copySelection("a", 1, 3, "lp"));
  EXPECT_EQ(h.fakes.fakePasteboard.text, "lp");
}

// An export says in the list's notice where its copy went.
TEST(NativeCardActions, AnExportSaysWhereItsCopyWent) {
  AppHarness h;
  showList(h);
  const std::string bytes = "%PDF";
  h.cards().upsertUnprotected(
      {{"id", "f"}, {"type", "file"}, {"title", "계약서"}, {"value", "계약서.pdf"}},
      SecretBytes(
          CardStore::ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  h.app->panel().publishState(false);
  perform(h, NativeCardAction::forCard(Kind::export_, "f"));
  ASSERT_FALSE(h.fakes.sheets.begun.empty());
  // The sheet is answered with a path in the home folder, and the copy finishes only once the
  // fakes settle. The notice then shortens that folder to "~".
  h.fakes.sheets.begun.back()->answer(sheet_response::ok,
                                      {h.fakes.folders.homeFolder / "계약서.pdf"});
  h.fakes.settle();
  EXPECT_EQ(view(h).notice(), "내보냈어요: ~/계약서.pdf");
  EXPECT_FALSE(view(h).noticeIsError());
}

TEST(NativeCardActions, ActionsAreDroppedSilentlyWhileTheListCannotAct) {
  // Each entry alone must be enough to stop an action: the application behind another, a layout
  // without `visible`, a pending termination, or an update's termination check.
  const std::vector<std::function<void(AppHarness&)>> blockers = {
      [](AppHarness& h) { h.fakes.application.active = false; },
      [](AppHarness& h) {
        h.post({{"method", "nativeCardsLayout"}, {"payload", Json::object()}});
      },
      [](AppHarness& h) { h.app->shell().terminationPending = true; },
      [](AppHarness& h) { h.app->shell().updateTerminationChecking = true; },
  };
  for (std::size_t i = 0; i < blockers.size(); ++i) {
    SCOPED_TRACE(i);
    AppHarness h;
    showList(h);
    addMemo(h, "a", "alpha");
    // The blocker comes after the list is shown and filled, so it is the only thing that can hold
    // the action back. A fresh harness for each keeps one from hiding another.
    blockers[i](h);
    perform(h, NativeCardAction::pin("a", true));
    EXPECT_EQ(h.cards().card("a")->value("pinned", false), false);
    EXPECT_EQ(view(h).notice(), "");
  }
}

TEST(NativeCardActions, AStaleSelectionLeavesTheClipboardAlone) {
  AppHarness h;
  showList(h);
  addMemo(h, "a", "alpha");
  h.fakes.fakePasteboard.text = "before";
  // Changed in the store without publishing, so the list still offers "alpha". Positions 1 to 3 of
  // "omega" are "me", not the "lp" the selection names, so nothing is copied.
  h.cards().upsertUnprotected({{"id", "a"}, {"type", "text"}, {"title", "a"}, {"value", "omega"}});
  perform(h, NativeCardAction::copySelection("a", 1, 3, "lp"));
  EXPECT_EQ(h.fakes.fakePasteboard.text, "before");
  EXPECT_EQ(view(h).notice(), kSelectionChangedText);
  EXPECT_TRUE(view(h).noticeIsError());
}

TEST(NativeCardActions, AReorderWhileSearchingIsDropped) {
  AppHarness h;
  addMemo(h, "a", "alpha");
  addMemo(h, "b", "beta");
  // Both values contain an "a", and the only difference from the usual report is the query.
  Json searching = kReport;
  searching["query"] = "a";
  h.post({{"method", "nativeCardsLayout"}, {"payload", searching}});
  perform(h, NativeCardAction::forCards(Kind::reorder, {"b", "a"}));
  EXPECT_EQ(h.cards().card("a") && true, true);
  // This report has no query and so ends the search. The order is still the old one, and the same
  // reorder then succeeds, which shows that the search alone had stopped it.
  showList(h);
  EXPECT_EQ(view(h).orderedIDs(), (std::vector<std::string>{"a", "b"}));
  perform(h, NativeCardAction::forCards(Kind::reorder, {"b", "a"}));
  EXPECT_EQ(view(h).orderedIDs(), (std::vector<std::string>{"b", "a"}));
}

TEST(NativeCardActions, DeletionAsksFirstAndAReplacedStoreCancelsIt) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced);
    AppHarness h;
    showList(h);
    addMemo(h, "a", "alpha");
    addMemo(h, "b", "beta");
    perform(h, NativeCardAction::forCards(Kind::delete_, {"a", "b"}));
    ASSERT_EQ(h.fakes.sheets.begun.size(), 1u);
    const auto& sheet = h.fakes.sheets.begun.back();
    EXPECT_EQ(sheet->alertOptions.message, "선택한 항목을 삭제할까요?");
    EXPECT_EQ(sheet->alertOptions.informative, "선택한 2개 항목과 첨부파일을 삭제합니다.");
    EXPECT_EQ(sheet->alertOptions.buttons, (std::vector<std::string>{"취소", "삭제"}));
    EXPECT_TRUE(h.fakes.scheduler.modalRunning());
    // The epoch changes while the question is on screen, so the confirmation that follows belongs
    // to a store that is gone.
    if (replaced)
      h.app->panel().stateForTesting().stateEpoch = "another store";
    // Buttons count from alertFirstButton, so one more is the second, "삭제".
    sheet->answer(sheet_response::alertFirstButton + 1, {});
    EXPECT_FALSE(h.fakes.scheduler.modalRunning());
    // The card is still there exactly when the store was replaced. The modal state ends in both
    // cases, or the app would stay blocked after a cancelled deletion.
    EXPECT_EQ(h.cards().card("a").has_value(), replaced);
  }
}

TEST(NativeCardActions, TheGroupMenuMovesTheSelectedCards) {
  AppHarness h;
  h.cards().manageGroups({{"action", "create"}, {"name", "Work"}});
  const std::string work = h.cards().groups().at(0).id;
  h.cards().upsertUnprotected(
      {{"id", "a"}, {"type", "text"}, {"title", "a"}, {"value", "x"}, {"groupID", work}});
  h.app->panel().publishState(false);
  showList(h);
  // Editing is turned on so that the test can see a successful move turn it off again.
  view(h).setEditing(true);
  perform(h, NativeCardAction::forCards(Kind::moveGroup, {"a"}));
  auto& surface = *h.fakes.fakeNativeCardsSurfaces.last();
  ASSERT_EQ(surface.menus.size(), 1u);
  const auto& menu = surface.menus.back();
  EXPECT_EQ(menu.point, (Point{90, surface.frame.height - 48}));
  // The first item takes cards out of their group, and the groups follow it, so index 0 is "미분류"
  // and index 1 is "Work".
  ASSERT_EQ(menu.menu.items.size(), 2u);
  EXPECT_EQ(menu.menu.items[0].title, "미분류");
  EXPECT_EQ(menu.menu.items[1].title, "Work");
  EXPECT_TRUE(h.fakes.scheduler.modalRunning());
  surface.chooseMenuItem(0);
  EXPECT_FALSE(h.fakes.scheduler.modalRunning());
  // A card without a group may lack the key or hold an empty string; either passes.
  EXPECT_FALSE(h.cards().card("a")->contains("groupID") &&
               !(*h.cards().card("a"))["groupID"].get<std::string>().empty());
  EXPECT_EQ(view(h).notice(), "선택한 카드를 이동했어요.");
  EXPECT_FALSE(view(h).isEditing());

  // A menu from before a store replacement does nothing.
  perform(h, NativeCardAction::forCards(Kind::moveGroup, {"a"}));
  h.app->panel().stateForTesting().stateEpoch = "another store";
  // Picks "Work" from the second menu, which was opened under the old epoch, so the card must stay
  // out of that group.
  surface.chooseMenuItem(1);
  EXPECT_NE(h.cards().card("a")->value("groupID", ""), work);
}

TEST(NativeCardActions, TheHeaderCommandChecksItsAction) {
  AppHarness h;
  // No layout has been posted yet, so both commands are refused with an answer, unlike an action
  // of the list itself, which is dropped without a word.
  EXPECT_EQ(h.post({{"method", "nativeCardsAction"},
                    {"payload", {{"action", "unlockAll"}}},
                    {"epoch", h.app->panel().state().stateEpoch}})
                .error,
            "앱으로 돌아와 다시 시도해주세요.");
  EXPECT_EQ(h.post({{"method", "nativeCardsAction"},
                    {"payload", {{"action", "add"}}},
                    {"epoch", h.app->panel().state().stateEpoch}})
                .error,
            "앱으로 돌아와 다시 시도해주세요.");
  // The refused "add" must not have opened an editor behind the error.
  EXPECT_TRUE(h.app->nativeCardsController().state().editors.empty());
  showList(h);
  // The list is shown by now, so this error is about the unknown action and not about the list's
  // state.
  EXPECT_EQ(h.post({{"method", "nativeCardsAction"},
                    {"payload", {{"action", "explode"}}},
                    {"epoch", h.app->panel().state().stateEpoch}})
                .error,
            "지원하지 않는 카드 요청이에요.");
  // The page's Ctrl+N: what the list's add button opens.
  EXPECT_EQ(h.post({{"method", "nativeCardsAction"},
                    {"payload", {{"action", "add"}}},
                    {"epoch", h.app->panel().state().stateEpoch}})
                .result,
            Json(true));
  EXPECT_EQ(h.app->nativeCardsController().state().editors.size(), 1u);
}

// A lock is never refused: not with the list hidden, nor with the application behind
// another one, where a reveal would be.
TEST(NativeCardActions, LockAllLocksEvenInTheBackground) {
  ProtectedApp h;
  h.setTheme("mono");
  h.protect("s", "비밀");
  showList(h);
  reveal(h, "s");
  // Makes sure the text really was on show, since otherwise the checks after the lock would pass
  // for nothing.
  ASSERT_EQ(view(h).row("s")->state().bodyText, "비밀");

  h.fakes.application.active = false;
  // Shows that the background state is in force: a reveal is refused here, and the lock that
  // follows is not.
  EXPECT_EQ(h.post({{"method", "nativeCardsAction"},
                    {"payload", {{"action", "unlockAll"}}},
                    {"epoch", h.app->panel().state().stateEpoch}})
                .error,
            "앱으로 돌아와 다시 시도해주세요.");
  EXPECT_EQ(h.post({{"method", "nativeCardsAction"},
                    {"payload", {{"action", "lockAll"}}},
                    {"epoch", h.app->panel().state().stateEpoch}})
                .result,
            Json(true));
  h.fakes.application.active = true;
  // Refreshed while active, so that the row is drawn as it would be for the user. The revealed
  // value must be gone from the controller's state as well as from the row.
  h.app->nativeCardsController().refreshNativeCards();
  EXPECT_EQ(h.app->nativeCardsController().state().values.count("s"), 0u);
  EXPECT_NE(view(h).row("s")->state().bodyText, "비밀");
}

TEST(NativeCardActions, SelectionCopyAndMaskNeedACurrentLease) {
  ProtectedApp h;
  h.setTheme("mono");
  h.protect("s", "비밀 값");
  showList(h);
  // The card was never revealed, so there is no lease, and the toggle only leaves the notice.
  perform(h, NativeCardAction::forCard(Kind::toggleMask, "s"));
  EXPECT_EQ(view(h).notice(), "내용 보기 시간이 끝났어요.");

  reveal(h, "s");
  perform(h, NativeCardAction::forCard(Kind::toggleMask, "s"));
  EXPECT_TRUE(view(h).row("s")->state().masked);
  h.fakes.fakePasteboard.text = "before";
  // The lease is current this time, but the row is masked, and text that is not on show cannot be
  // copied. The refusal uses the same notice as a missing lease.
  perform(h, NativeCardAction::copySelection("s", 0, 2, "비밀"));
  EXPECT_EQ(h.fakes.fakePasteboard.text, "before");
  EXPECT_EQ(view(h).notice(), "내용 보기 시간이 끝났어요.");

  // Unmasked, the copy goes to "copyCard" under the lease: a protected copy.
  perform(h, NativeCardAction::forCard(Kind::toggleMask, "s"));
  perform(h, NativeCardAction::copySelection("s", 0, 2, "비밀"));
  h.settle();
  EXPECT_EQ(h.fakes.fakePasteboard.text, "비밀");
  // Marked as concealed, which sets the copy of a protected value apart from that of an ordinary
  // card.
  EXPECT_TRUE(h.fakes.fakePasteboard.concealed);
  EXPECT_EQ(view(h).notice(), "");
}

// "내용 복사" of a revealed protected memo says, as the page does, how many seconds
// the copy stays on the clipboard, counting down with the list's ticker, and goes
// with the copy: at its time, or once something else was copied over it.
TEST(NativeCardActions, AProtectedCopySaysWhenTheClipboardIsCleared) {
  ProtectedApp h;
  h.setTheme("mono");
  h.protect("s", "비밀 값");
  showList(h);
  reveal(h, "s");
  perform(h, NativeCardAction::forCard(Kind::copy, "s"));
  h.settle();
  ASSERT_EQ(h.fakes.fakePasteboard.text, "비밀 값");
  EXPECT_EQ(view(h).notice(), "복사했어요. 30초 뒤 클립보드에서 지워져요.");
  // One tick takes the notice from 30 to 29 seconds. The 29 advanced next bring the total to 30,
  // when both the copy and the notice go.
  h.fakes.scheduler.advance(Duration(1));
  EXPECT_EQ(view(h).notice(), "복사했어요. 29초 뒤 클립보드에서 지워져요.");
  h.fakes.scheduler.advance(Duration(29));
  EXPECT_NE(h.fakes.fakePasteboard.text, "비밀 값");
  EXPECT_EQ(view(h).notice(), "");

  perform(h, NativeCardAction::forCard(Kind::copy, "s"));
  h.settle();
  h.fakes.scheduler.advance(Duration(1));
  ASSERT_EQ(view(h).notice(), "복사했어요. 29초 뒤 클립보드에서 지워져요.");
  // Another copy replaces ours with 29 seconds left. The notice does not wait for its time; the
  // next tick finds the clipboard changed and removes it.
  h.fakes.fakePasteboard.writeString("다른 앱의 복사");
  h.fakes.scheduler.advance(Duration(1));
  EXPECT_EQ(view(h).notice(), "");
}

TEST(NativeCardActions, UnlockAllLeavesTheMarksOfOtherRequests) {
  ProtectedApp h;
  h.setTheme("mono");
  h.protect("s", "비밀 값");
  h.protect("t", "또 다른 값");
  showList(h);
  // The unlock waits for an authentication and keeps its card pending meanwhile.
  perform(h, NativeCardAction::forCard(Kind::unlock, "s"));
  // Brings the dialog up and leaves it unanswered, so the unlock stays under way for the rest of
  // the test.
  h.settle();
  ASSERT_TRUE(h.dialogOpen());
  ASSERT_EQ(h.app->nativeCardsController().nativeCardsPendingIDs(), (std::set<std::string>{"s"}));
  EXPECT_FALSE(view(h).row("s")->isEnabled(NativeCardPart::editButton));

  // unlockAll answers without waiting for the open dialog and without closing it, so two requests
  // concern card "s" at once.
  test::Answers& unlock = h.send("nativeCardsAction", {{"action", "unlockAll"}});
  ASSERT_EQ(unlock.count(), 1u) << "answered while the unlock still waits";
  EXPECT_TRUE(h.dialogOpen());
  // Its own marks are gone; the unlock's is still there.
  EXPECT_EQ(h.app->nativeCardsController().nativeCardsPendingIDs(), (std::set<std::string>{"s"}));
  EXPECT_FALSE(view(h).row("s")->isEnabled(NativeCardPart::editButton));
}

TEST(NativeCardActions, PendingMarksAreCountedPerRequest) {
  AppHarness h;
  h.app->nativeCardsController().markNativeCardPending("a");
  // Two requests mark the same card, so its count is 2. The first unmark leaves 1 and the card
  // stays pending; only the second clears it. With a plain set, the first request to finish would
  // enable a card the other still works on.
  h.app->nativeCardsController().markNativeCardPending("a");
  h.app->nativeCardsController().unmarkNativeCardPending("a");
  EXPECT_EQ(h.app->nativeCardsController().nativeCardsPendingIDs(), (std::set<std::string>{"a"}));
  h.app->nativeCardsController().unmarkNativeCardPending("a");
  h.app->nativeCardsController().unmarkNativeCardPending("a"); // one too many does nothing
  EXPECT_TRUE(h.app->nativeCardsController().nativeCardsPendingIDs().empty());
}

} // namespace
} // namespace zindle::native_card_actions_test
