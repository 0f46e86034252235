// The card window over a fake view: its modes and layout, the viewer's buttons, the
// copy path of protected windows, the one-shot wipe and `closed`.
#include "windows/card_window_fixture.h"

#include <gtest/gtest.h>

namespace zindle::card_window_test {
namespace {

using test::CardWindowFixture;
using test::FakeCardWindowView;
using test::fileCard;
using test::memo;

// The mode is settled by three inputs in order of weight. "protected" picks the protected pair,
// editing picks editor or viewer, and isNew counts only for an unprotected card being edited. So
// memo A with editing false and isNew true is still an ordinary viewer.
TEST(CardWindowTest, ModesFollowTheFlags) {
  struct Case {
    Json card;
    bool editing;
    bool isNew;
    CardWindowMode mode;
    const char* title;
    Size size;
    Size minimum;
  };
  const Case cases[] = {
      {memo("A"), true, true, CardWindowMode::newCard, "새 카드", {520, 360}, {440, 210}},
      {memo("A"), true, false, CardWindowMode::ordinaryEditor, "카드 편집", {660, 600}, {480, 500}},
      // A protected card never opens as a new-card form.
      {memo("A", true),
       true,
       true,
       CardWindowMode::protectedEditor,
       "카드 편집",
       {660, 600},
       {480, 500}},
      {memo("A"), false, true, CardWindowMode::ordinaryViewer, "카드 보기", {660, 540}, {480, 460}},
      {memo("A", true),
       false,
       false,
       CardWindowMode::protectedViewer,
       "카드 보기",
       {660, 540},
       {480, 460}},
      // "protected" must be the Boolean true.
      {{{"id", "A"}, {"protected", 1}},
       false,
       false,
       CardWindowMode::ordinaryViewer,
       "카드 보기",
       {660, 540},
       {480, 460}},
  };
  for (const Case& c : cases) {
    CardWindowFixture f;
    const auto window = f.open(c.card, c.editing, c.isNew);
    SCOPED_TRACE(c.card.dump());
    EXPECT_EQ(window->mode(), c.mode);
    EXPECT_EQ(f.view().content.windowTitle, c.title);
    EXPECT_EQ(f.view().content.contentSize, c.size);
    EXPECT_EQ(f.view().content.minimumSize, c.minimum);
    // Keeping the window out of captures is requested in each mode, ordinary ones included.
    // Whether the system granted it is a separate answer, checked next.
    EXPECT_TRUE(f.view().captureExclusionRequested);
    EXPECT_FALSE(window->captureExcluded()) << "no window system here keeps windows out";
    // isNew reports the resolved mode, not the flag passed in: the protected editor row passes
    // true and gets false.
    EXPECT_EQ(window->isNew(), c.mode == CardWindowMode::newCard);
  }
}

// The fixture's view is the one of the window opened last, so each block below checks the window
// it has just opened.
TEST(CardWindowTest, LayoutOfEachMode) {
  CardWindowFixture f;
  f.open(memo("A", true), true, true);
  // This reference stays bound to the first window's content, so its checks come before the next
  // open changes what f.view() returns.
  const CardWindowContent& editor = f.view().content;
  EXPECT_TRUE(editor.protectedTitle);
  EXPECT_EQ(editor.typeIndex, 0);
  EXPECT_FALSE(editor.typePickerEnabled);
  EXPECT_TRUE(editor.protectCheckbox && editor.protectChecked);
  EXPECT_TRUE(editor.countdown);
  EXPECT_FALSE(editor.extensionPrompt) << "no extension action was given";
  EXPECT_EQ(editor.bodyMinimumHeight, 140);
  EXPECT_EQ(editor.memoText, "메모 A");
  // Although isNew was passed, the protected card gets the editor's close button. The new-card
  // form below has a cancel button in that place.
  EXPECT_EQ(f.view().buttonTitles(), (std::vector<std::string>{"닫기", "저장"}));
  EXPECT_EQ(editor.buttons.back().shortcut, "Ctrl+S") << "the save button names its key";
  EXPECT_TRUE(editor.buttonsTrailing);

  f.open(memo("B"), true, true);
  EXPECT_EQ(f.view().content.body, CardWindowBody::compactForm);
  EXPECT_TRUE(f.view().content.typePickerEnabled);
  EXPECT_TRUE(f.view().content.separator);
  EXPECT_EQ(f.view().buttonTitles(), (std::vector<std::string>{"취소", "저장"}));
  EXPECT_EQ(f.view().content.message, "");
  // The assertion has to stop the test here, since the next line dereferences the drop zone.
  ASSERT_NE(f.view().content.dropZone, nullptr);
  EXPECT_TRUE(f.view().content.dropZone->compact());

  f.open(fileCard("C"), true);
  EXPECT_EQ(f.view().content.body, CardWindowBody::dropZone);
  EXPECT_EQ(f.view().content.filename, "a.txt");
  EXPECT_EQ(f.view().content.typeIndex, 1);
  EXPECT_EQ(f.view().content.bodyMinimumHeight, 100);
  EXPECT_TRUE(f.view().content.protectedCopy) << "every editor copies through its handler";
  EXPECT_EQ(f.view().content.message, NativeCardWindow::kOrdinaryEditorMessage);

  f.open(memo("D"));
  EXPECT_FALSE(f.view().content.protectedTitle);
  EXPECT_FALSE(f.view().content.protectedCopy) << "an ordinary viewer copies normally";
  EXPECT_EQ(f.view().content.message, NativeCardWindow::kOrdinaryViewerMessage);
  EXPECT_EQ(f.view().content.bodyMinimumHeight, 220);
}

// The buttons depend on the card's type and on which actions were given. A memo offers copy, a
// file offers export, and a link or a card without a type has just the close button.
TEST(CardWindowTest, ViewerButtonsByTypeCallTheirActions) {
  struct Case {
    Json card;
    bool source;
    std::vector<std::string> buttons;
  };
  const Case cases[] = {
      {memo("A"), true, {"내용 복사", "닫기"}},
      {fileCard("B"), true, {"폴더 열기", "내보내기…", "닫기"}},
      {fileCard("B"), false, {"내보내기…", "닫기"}},
      {{{"id", "C"}, {"type", "link"}, {"value", "x"}}, true, {"닫기"}},
      {{{"id", "D"}}, true, {"닫기"}},
  };
  for (const Case& c : cases) {
    CardWindowFixture f;
    std::vector<std::string> calls;
    NativeCardWindow::Actions actions;
    actions.copy = [&] { calls.push_back("copy"); };
    actions.exportFile = [&] { calls.push_back("export"); };
    // The folder button appears when a source action exists and the card is a file. File B without
    // the action loses that button, and memo A has none even with it.
    if (c.source)
      actions.source = [&] { calls.push_back("source"); };
    f.open(c.card, false, false, std::nullopt, actions);
    EXPECT_EQ(f.view().buttonTitles(), c.buttons) << c.card.dump();
  }

  CardWindowFixture f;
  std::vector<std::string> calls;
  NativeCardWindow::Actions actions;
  actions.copy = [&] { calls.push_back("copy"); };
  actions.exportFile = [&] { calls.push_back("export"); };
  actions.source = [&] { calls.push_back("source"); };
  f.open(fileCard("B"), false, false, std::nullopt, actions);
  f.view().press(CardWindowAction::revealSource);
  f.view().press(CardWindowAction::exportFile);
  // A file viewer shows no copy button, but the action still reaches its handler. The dispatch
  // does not look at which buttons are laid out.
  f.view().press(CardWindowAction::copyText);
  EXPECT_EQ(calls, (std::vector<std::string>{"source", "export", "copy"}));
}

TEST(CardWindowTest, FileViewerBodies) {
  CardWindowFixture f;
  // Without bytes: the missing text.
  f.open(fileCard("A"));
  EXPECT_EQ(f.view().content.body, CardWindowBody::message);
  EXPECT_EQ(f.view().content.bodyMessage, NativeCardWindow::kMissingAttachment);

  // Bytes that cannot be previewed: the preview's own text; the buttons still work.
  Json card = fileCard("B");
  // The card's "value" serves as the file name, which is why erasing it further down leads to the
  // no-file text.
  card["value"] = "x.zip";
  f.open(card, false, false, std::nullopt, {}, SecretBytes::fromString("PK"));
  EXPECT_EQ(f.view().content.bodyMessage, AttachmentPreview::unsupportedText);

  // A text file: its preview carries the protected copy of a protected viewer.
  NativeCardWindow::Actions actions;
  std::vector<std::string> copied;
  actions.copySelection = [&](const std::string& text) {
    copied.push_back(text);
    return true;
  };
  const auto window = f.open(fileCard("C", true), false, false, std::nullopt, actions,
                             SecretBytes::fromString("비밀 내용"));
  ASSERT_EQ(f.view().content.body, CardWindowBody::preview);
  // The preview is checked for null before its text is read below.
  ASSERT_NE(window->preview(), nullptr);
  EXPECT_EQ(window->preview()->text, "비밀 내용");
  EXPECT_EQ(f.view().content.previewName, "a.txt");
  // A selection inside the preview takes the same route as one in a memo: it goes to
  // copySelection, and that action's answer comes back.
  EXPECT_TRUE(f.view().copySelection("내용"));
  EXPECT_EQ(copied, std::vector<std::string>{"내용"});

  // An empty file name shows the no-file text.
  Json unnamed = fileCard("D");
  unnamed.erase("value");
  f.open(unnamed);
  EXPECT_EQ(f.view().content.filename, NativeCardWindow::kNoFileName);
}

// A protected window hands the selected text to copySelection and returns its answer, while an
// ordinary viewer writes to the pasteboard itself. The two records, copied and board, show which
// route was taken.
TEST(CardWindowTest, ProtectedCopyGoesThroughTheSelectionAction) {
  CardWindowFixture f;
  test::FakePasteboard board;
  // The pasteboard is attached before the first window opens, so a protected copy that bypassed
  // the action would show up in it.
  f.views.pasteboard = &board;
  std::vector<std::string> copied;
  bool answer = true;
  NativeCardWindow::Actions actions;
  actions.copySelection = [&](const std::string& text) {
    copied.push_back(text);
    return answer;
  };

  const auto window = f.open(memo("A", true), false, false, std::nullopt, actions);
  EXPECT_TRUE(f.view().copySelection("메모"));
  // The action is still called when it refuses. Its false becomes the result of the copy, and "A"
  // is in the list all the same.
  answer = false;
  EXPECT_FALSE(f.view().copySelection("A"));
  EXPECT_EQ(copied, (std::vector<std::string>{"메모", "A"}));
  EXPECT_FALSE(board.text) << "nothing reached the pasteboard";

  // An ordinary viewer copies normally.
  f.open(memo("B"), false, false, std::nullopt, actions);
  EXPECT_TRUE(f.view().copySelection("메모 B"));
  EXPECT_EQ(board.text, "메모 B");
  // The ordinary copy changed the pasteboard but did not pass through the action, so the count is
  // still 2.
  EXPECT_EQ(copied.size(), 2u);

  // A protected editor whose lease is gone refuses and closes.
  NativeCardWindow::Actions editing = actions;
  // An editor checks its editing permission before it copies. The refusal clears the window, and
  // "C" never reaches copySelection, which keeps the count at 2 below.
  editing.canContinueEditing = [] { return false; };
  const auto editor = f.open(memo("C", true), true, false, 300.0, editing);
  FakeCardWindowView& editorView = f.view();
  EXPECT_FALSE(editorView.copySelection("C"));
  EXPECT_TRUE(editor->cleared());
  EXPECT_TRUE(editorView.closed);
  EXPECT_EQ(copied.size(), 2u);
}

// A window can be closed by the user, its close button, closeSecurely, clear or the registry.
// Whichever comes first runs the closed action, and later ones find the window cleared.
TEST(CardWindowTest, ClosedRunsOnceWhateverClosesIt) {
  CardWindowFixture f;
  int closed = 0;
  NativeCardWindow::Actions actions;
  actions.closed = [&] { ++closed; };

  auto window = f.open(memo("A"), false, false, std::nullopt, actions);
  FakeCardWindowView& view = f.view();
  view.userClose();
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(window->cleared());
  // Both calls arrive after the user's close and must do nothing more, or the owner's clean-up
  // would run twice.
  window->closeSecurely();
  window->clear();
  EXPECT_EQ(closed, 1);

  // The close button, then the registry.
  window = f.open(memo("B"), false, false, std::nullopt, actions);
  f.view().press(CardWindowAction::close);
  EXPECT_EQ(closed, 2);
  EXPECT_TRUE(f.view().closed);
  // The window is registered after it has closed. Closing through the registry must not run its
  // action again, so the count stays 2.
  CardWindowRegistry registry;
  registry.set("T", window);
  registry.closeAll();
  EXPECT_EQ(closed, 2);
}

// Clearing has to drop the secret in each place that holds it: the view's fields, the preview and
// the draft with its attachment. It also ends the timers and an open sheet, and makes the actions
// unreachable.
TEST(CardWindowTest, ClearWipesEverythingAndEndsTheSheet) {
  CardWindowFixture f;
  int closed = 0;
  int calls = 0;
  NativeCardWindow::Actions actions;
  actions.copy = [&] { ++calls; };
  actions.copySelection = [&](const std::string&) {
    ++calls;
    return true;
  };
  actions.exportFile = [&] { ++calls; };
  actions.source = [&] { ++calls; };
  actions.closed = [&] { ++closed; };
  const auto window = f.open(fileCard("A", true), false, false, std::nullopt, actions,
                             SecretBytes::fromString("비밀"));
  FakeCardWindowView& view = f.view();
  std::vector<long> sheetAnswers;
  // The panel is begun on the card window's own view, which ties the sheet to that window.
  // Clearing then has to answer it.
  f.sheets.beginOpenPanel(view, {}, [&](long response, auto) { sheetAnswers.push_back(response); });

  // The sheet is answered with cancel during this call, as the check right below runs without any
  // step of the scheduler.
  window->clear();
  EXPECT_EQ(sheetAnswers, std::vector<long>{sheet_response::cancel});
  EXPECT_TRUE(view.wiped);
  EXPECT_EQ(view.title, "");
  EXPECT_EQ(view.filename, "");
  EXPECT_EQ(window->preview(), nullptr);
  EXPECT_FALSE(window->draft().hasAttachment());
  // The draft's card becomes an empty object rather than null, so code that reads fields from it
  // still has an object.
  EXPECT_EQ(window->draft().card(), Json::object());
  EXPECT_EQ(window->lifetime().expiryTimer(), nullptr);
  EXPECT_EQ(window->lifetime().countdownTimer(), nullptr);
  EXPECT_FALSE(window->lifetime().displayDeadline());
  // Clearing also marks the extension as declined, so no prompt for more time is due afterwards.
  EXPECT_TRUE(window->lifetime().extensionDeclined());
  EXPECT_EQ(closed, 1);

  // Every action and handler finds nothing.
  window->copyText();
  window->exportFile();
  window->revealSource();
  // The view still holds the copy handler after the wipe. It must stay callable and answer false
  // without reaching copySelection.
  EXPECT_FALSE(view.content.protectedCopy("x"));
  EXPECT_EQ(calls, 0);
}

TEST(CardWindowTest, AWindowReleasedInItsOwnClosedLivesToTheEndOfTheCall) {
  CardWindowFixture f;
  // The fixture normally holds on to its windows. With that turned off, the registry's reference
  // is the one that keeps this window alive.
  f.keepWindows = false;
  CardWindowRegistry registry;
  NativeCardWindow::Actions actions;
  // This removes the last outside reference while the window is still inside its own closing. The
  // window must hold itself until that call returns, or the rest of the close would touch a
  // destroyed object.
  actions.closed = [&] { registry.removeValue("T"); };
  registry.set("T", f.open(memo("A", true), false, false, std::nullopt, actions));
  // The close box: `closed` drops the registry's reference, the last one.
  f.view().userClose();
  EXPECT_TRUE(registry.empty());
  EXPECT_TRUE(f.views.live.empty()) << "the window went once the close had returned";
}

} // namespace
} // namespace zindle::card_window_test
