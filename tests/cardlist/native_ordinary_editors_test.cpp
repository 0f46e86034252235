/*
 * Drives the native editor windows through a whole application on fakes and checks when an editor
 * may save, when it is closed and what has to wait while it is open. A test builds an
 * EditorFixture, opens editors through the native cards controller, then acts on the fake window,
 * posts a page command or locks, and reads back the controller's editors and the card store. The
 * posted savePreferences and cardGroups commands carry the panel's epoch as it is at that moment,
 * so it is read anew for each call.
 */
#include "app/app_delegate.h"

#include "bridge/panel_controller.h"
#include "cardlist/native_cards_controller.h"
#include "cards/cards_controller.h"
#include "protection/protection_controller.h"
#include "support/app_harness.h"

#include <gtest/gtest.h>

namespace zindle::native_ordinary_editors_test {
namespace {

using Kind = NativeCardAction::Kind;
using test::AppHarness;

// The page's report of where the card list lies: visible, and with 300 by 400 at the origin of a
// 300 by 400 viewport it fills the page.
const Json kReport = {{"visible", true},      {"x", 0},        {"y", 0},
                      {"width", 300},         {"height", 400}, {"viewportWidth", 300},
                      {"viewportHeight", 400}};

struct EditorFixture {
  AppHarness h;
  EditorFixture() {
    h.post({{"method", "nativeCardsLayout"}, {"payload", kReport}});
    h.cards().upsertUnprotected({{"id", "a"}, {"type", "text"}, {"title", "A"}, {"value", "x"}});
    // The store does not publish on its own, so this call is what carries card "a" to the panel
    // before a test edits it.
    h.app->panel().publishState(false);
  }
  // Returns the window opened last. Calling back() with no window open is undefined, so tests
  // assert the number of editors first, and they leave the reference alone once its window has
  // closed.
  test::FakeCardWindowView& editor() { return *h.fakes.fakeCardWindowViews.live.back(); }
  void edit(const std::string& id) {
    h.app->nativeCardsController().performNativeCardAction(
        NativeCardAction::forCard(Kind::edit, id));
  }
};

TEST(NativeOrdinaryEditors, ANewCardIsSavedOnceAndItsWindowCloses) {
  EditorFixture f;
  f.h.app->nativeCardsController().performNativeCardAction(NativeCardAction::add("text"));
  ASSERT_EQ(f.h.app->nativeCardsController().state().editors.size(), 1u);
  test::FakeCardWindowView& view = f.editor();
  EXPECT_EQ(view.content.windowTitle, "새 카드");
  // A failure shown while the editor was open is over once the card is saved.
  f.h.app->nativeCardsController().state().view->showStatus("앱으로 돌아와 다시 시도해주세요.",
                                                            true);
  view.title = "새 카드";
  view.memo = "본문";
  view.press(CardWindowAction::save);
  f.h.fakes.mainQueue.runAll();
  EXPECT_TRUE(f.h.app->nativeCardsController().state().editors.empty());
  // Card "a" from the fixture and the new memo make two; a third would mean the form had been
  // saved twice.
  EXPECT_EQ(f.h.app->nativeCardsController().state().view->orderedIDs().size(), 2u);
  EXPECT_EQ(f.h.app->nativeCardsController().state().view->notice(), "");
}

TEST(NativeOrdinaryEditors, AChangeElsewhereClosesTheEditorWithoutSaving) {
  EditorFixture f;
  f.edit("a");
  ASSERT_EQ(f.h.app->nativeCardsController().state().editors.size(), 1u);
  test::FakeCardWindowView& view = f.editor();
  // Changed underneath (not yet published): the save is refused.
  f.h.cards().upsertUnprotected({{"id", "a"}, {"type", "text"}, {"title", "A"}, {"value", "y"}});
  view.memo = "mine";
  // The editor was opened on "x" while the store now holds "y", so saving "mine" would overwrite a
  // change the user never saw. The window is still open to show the message because nothing has
  // been published since.
  view.press(CardWindowAction::save);
  EXPECT_EQ(view.message, "항목이 변경되었거나 편집 창이 닫혔어요.");
  EXPECT_EQ(f.h.cards().card("a")->value("value", ""), "y");
  // The publication closes it.
  f.h.app->panel().publishState(false);
  EXPECT_TRUE(f.h.app->nativeCardsController().state().editors.empty());
  EXPECT_TRUE(f.h.fakes.fakeCardWindowViews.live.empty()); // closed and gone
}

TEST(NativeOrdinaryEditors, ProtectedCardsAreNotEditedHere) {
  EditorFixture f;
  // Goes straight to the presenting method, past performNativeCardAction, with a card that is
  // marked protected and was never put in the store.
  f.h.app->nativeCardsController().presentNativeOrdinaryEditor(
      {{"id", "p"}, {"type", "text"}, {"protected", true}}, false);
  EXPECT_TRUE(f.h.app->nativeCardsController().state().editors.empty());
}

TEST(NativeOrdinaryEditors, TheThemeStaysWhileAnEditorIsOpen) {
  EditorFixture f;
  f.edit("a");
  // Pink belongs to the web card list, so accepting it would take away the native list while its
  // editor still holds unsaved text.
  const test::Answer answer =
      f.h.post({{"method", "savePreferences"},
                {"payload", {{"preferences", {{"settings", {{"theme", "pink"}}}}}}},
                {"epoch", f.h.app->panel().state().stateEpoch}});
  EXPECT_EQ(answer.error, "편집 중인 내용을 저장하거나 닫은 뒤 테마를 변경해주세요.");
  EXPECT_TRUE(f.h.app->nativeCardsController().usesNativeCards());
}

// A group change would close an open editor and lose its text: refused from the
// page and from the list's own group menu alike, with the editor left open.
TEST(NativeOrdinaryEditors, GroupsWaitWhileAnEditorIsOpen) {
  const std::string kEditorOpen = "편집 중인 내용을 저장하거나 닫은 뒤 그룹을 변경해주세요.";
  // One editor is tied to a stored card and the other has no card yet, so the refusal cannot hinge
  // on a card id.
  const std::pair<const char*, NativeCardAction> openers[] = {
      {"editing a card", NativeCardAction::forCard(Kind::edit, "a")},
      {"the new-card form", NativeCardAction::add("text")},
  };
  for (const auto& [name, opener] : openers) {
    SCOPED_TRACE(name);
    EditorFixture f;
    // The group has to exist before the editor opens, since creating it afterwards would be
    // refused. It gives the list's menu below a real group to choose.
    ASSERT_FALSE(f.h.post({{"method", "cardGroups"},
                           {"payload", {{"action", "create"}, {"name", "일"}}},
                           {"epoch", f.h.app->panel().state().stateEpoch}})
                     .error);
    const std::string group = f.h.cards().groups().at(0).id;
    f.h.app->nativeCardsController().performNativeCardAction(opener);
    ASSERT_EQ(f.h.app->nativeCardsController().state().editors.size(), 1u);

    const test::Answer answer = f.h.post({{"method", "cardGroups"},
                                          {"payload", {{"action", "create"}, {"name", "이"}}},
                                          {"epoch", f.h.app->panel().state().stateEpoch}});
    EXPECT_EQ(answer.error, kEditorOpen);
    f.h.app->nativeCardsController().nativeGroupChosen(
        {{"ids", {"a"}}, {"groupID", group}, {"epoch", f.h.app->panel().state().stateEpoch}});
    f.h.fakes.mainQueue.runAll();
    // The list's menu has no reply to carry an error, so the same text appears as the list's
    // notice.
    EXPECT_EQ(f.h.app->nativeCardsController().state().view->notice(), kEditorOpen);
    EXPECT_FALSE(f.h.cards().card("a")->contains("groupID"));
    // Still the one group made before the editor opened; the second was not created.
    EXPECT_EQ(f.h.cards().groups().size(), 1u);
    EXPECT_EQ(f.h.app->nativeCardsController().state().editors.size(), 1u);
  }
}

TEST(NativeOrdinaryEditors, ALockClosesEveryEditor) {
  EditorFixture f;
  f.edit("a");
  f.h.app->nativeCardsController().performNativeCardAction(NativeCardAction::add("text"));
  ASSERT_EQ(f.h.app->nativeCardsController().state().editors.size(), 2u);
  // Neither editor holds a protected card, yet both must be gone when this call returns: no queue
  // is run before the checks.
  f.h.app->protection().lockProtected(ProtectionController::ProtectedLockReason::manual);
  EXPECT_TRUE(f.h.app->nativeCardsController().state().editors.empty());
  // This must empty together with the editors, or entries would remain for windows that no longer
  // exist.
  EXPECT_TRUE(f.h.app->nativeCardsController().state().editorOriginals.empty());
}

} // namespace
} // namespace zindle::native_ordinary_editors_test
