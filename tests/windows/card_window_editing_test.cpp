// What an editing card window does with the user's changes, over a fake view.
#include "windows/card_window.h"

#include "base/unicode.h"
#include "card_window_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zindle::card_window_editing_test {
namespace {

using test::CardWindowFixture;
using test::fileCard;
using test::memo;

// One call of the save action. The bytes are empty when the save carries no new file content,
// which is different from a file of zero bytes.
struct Saved {
  Json card;
  std::optional<SecretBytes> bytes;
};

// An editing window whose saves are recorded and answered with `failures` in turn
// (nothing: success).
struct Editing : CardWindowFixture {
  // Recorded before the answer is chosen, so a save that is answered with a failure counts here
  // too.
  std::vector<Saved> saves;
  std::vector<std::optional<Failure>> failures;

  std::shared_ptr<NativeCardWindow> openNew() {
    return openEditor(Json{{"id", "N"}, {"type", "text"}, {"title", ""}, {"value", ""}}, true);
  }
  // Only the save action is set. Its callback holds this, so an Editing must stay where it is
  // while its windows can still save.
  std::shared_ptr<NativeCardWindow> openEditor(Json card, bool isNew = false,
                                               std::optional<SecretBytes> attachment = {}) {
    NativeCardWindow::Actions actions;
    actions.save = [this](Json record, std::optional<SecretBytes> bytes,
                          NativeCardWindow::SaveCompletion done) {
      saves.push_back({std::move(record), std::move(bytes)});
      std::optional<Failure> failure;
      if (!failures.empty()) {
        failure = failures.front();
        failures.erase(failures.begin());
      }
      // The completion runs inside the save call, so when press(save) returns the window has
      // already closed or shows its message, and the tests can check at once.
      done(failure);
    };
    return open(std::move(card), true, isNew, std::nullopt, std::move(actions),
                std::move(attachment));
  }
  // Ignores the path and makes the content up, so paths such as /x/a.txt need not exist and a file
  // of 20 MB costs no disk access.
  static NativeCardWindow::FileReader bytes(std::size_t size) {
    return [size](const std::filesystem::path&) {
      return SecretBytes(std::vector<std::uint8_t>(size, 'b'));
    };
  }
  // The two bytes 'm' and 'k' are "bWs=" in base64, which is how the draft's sourceBookmark holds
  // them.
  static NativeCardWindow::BookmarkMaker bookmark() {
    return [](const std::filesystem::path&) { return Bytes{'m', 'k'}; };
  }
  // Sets the selector first and then sends the action, as the window reads the chosen kind from
  // the view. Index 0 is the memo, 1 the file.
  void switchTo(int index) {
    view().type = index;
    view().press(CardWindowAction::changeType);
  }
};

TEST(CardWindowEditing, CountsTheTitleAndMemoInCharactersAsSeen) {
  const std::string family = "👩‍👩‍👧"; // one character of five code points
  const std::string accented = "e\u0301";          // one character, a letter and a mark
  // The family and the accented letter count as one character each. The first title is 78 + 2 = 80
  // once trimmed and passes, though it has 85 code points; 79 + 2 = 81 is refused, and blanks
  // alone trim to nothing. The memo passes at 1998 + 2 = 2,000 and is refused at 2,001.
  const struct {
    std::string title, memo;
    std::optional<std::string> refusal;
  } cases[] = {
      {"  " + std::string(78, 'a') + family + accented + " \n", "x", std::nullopt},
      {std::string(79, 'a') + family + accented, "x", "제목을 1~80자로 입력해 주세요."},
      {" \n\t ", "x", "제목을 1~80자로 입력해 주세요."},
      {"t", std::string(1998, 'm') + family + accented, std::nullopt},
      {"t", std::string(1999, 'm') + family + accented, "내용은 2,000자 이하로 입력해 주세요."},
  };
  for (const auto& c : cases) {
    // Each case needs its own fixture: an accepted save closes the window, and the count of saves
    // must start from zero.
    Editing e;
    const auto window = e.openNew();
    e.view().title = c.title;
    e.view().memo = c.memo;
    e.view().press(CardWindowAction::save);
    if (c.refusal) {
      EXPECT_TRUE(e.saves.empty());
      EXPECT_EQ(window->message(), *c.refusal);
      // A refusal keeps the window open, so what was typed is not lost.
      EXPECT_FALSE(window->cleared());
      continue;
    }
    ASSERT_EQ(e.saves.size(), 1u) << window->message();
    EXPECT_EQ(e.saves[0].card.at("title"), std::string(unicode::trimmed(c.title)));
    // The memo is saved exactly as typed; only the title is trimmed.
    EXPECT_EQ(e.saves[0].card.at("value"), c.memo);
    EXPECT_TRUE(window->cleared());
  }
}

TEST(CardWindowEditing, AFailedReplacementChangesNothing) {
  test::TempDir temp;
  const auto throwing = [](const std::filesystem::path&) -> SecretBytes {
    throw Failure(kPosixErrorDomain, 13, "Permission denied");
  };
  const auto badBookmark = [](const std::filesystem::path&) -> Bytes {
    throw Failure("AttachmentSource", 1, "원본 파일 위치를 확인할 수 없어요.");
  };
  // The rows fail at different points: the path, the kind of file, the read, the size and the
  // bookmark. In the last row the read has already succeeded, so it shows that bytes in hand are
  // thrown away when a later step fails. Only the folder row needs something real on disk.
  const struct {
    const char* name;
    std::filesystem::path path;
    NativeCardWindow::FileReader read;
    NativeCardWindow::BookmarkMaker mark;
    std::string message;
  } cases[] = {
      {"not a local file", "relative/file.txt", Editing::bytes(3), Editing::bookmark(),
       "이 컴퓨터에 저장된 파일을 선택해주세요."},
      {"a folder", temp.path(), nullptr, Editing::bookmark(), "폴더 대신 파일을 선택해주세요."},
      {"unreadable", "/x/a.txt", throwing, Editing::bookmark(), "Permission denied"},
      {"too many bytes", "/x/a.txt", Editing::bytes(20'000'001), Editing::bookmark(),
       "파일이 너무 커요."},
      {"no bookmark", "/x/a.txt", Editing::bytes(3), badBookmark,
       "원본 파일 위치를 확인할 수 없어요."},
  };
  for (const auto& c : cases) {
    Editing e;
    const auto window = e.openEditor(fileCard("F"), false, SecretBytes::fromString("old"));
    const Json before = window->draft().card();
    window->replaceAttachment(c.path, c.read, c.mark);
    EXPECT_EQ(window->message(), c.message) << c.name;
    EXPECT_EQ(window->draft().card(), before) << c.name;
    EXPECT_EQ(window->draft().fileDraftName(), "a.txt") << c.name;
    // The old draft can still be saved after the failure. Bytes left over from the refused file
    // would travel with this save.
    e.view().press(CardWindowAction::save);
    ASSERT_EQ(e.saves.size(), 1u) << c.name;
    EXPECT_FALSE(e.saves[0].bytes) << c.name; // nothing new travels
  }
}

TEST(CardWindowEditing, AReplacementOfExactlyTheLimitIsTaken) {
  Editing e;
  const auto window = e.openEditor(fileCard("F"));
  // The limit is inclusive: 20,000,000 bytes are taken here, and one more is refused in the test
  // above.
  window->replaceAttachment("/home/u/보고서.pdf", Editing::bytes(20'000'000), Editing::bookmark());
  EXPECT_EQ(window->message(), "");
  // The card's value is the file name alone; the folder it came from is not part of it.
  EXPECT_EQ(window->draft().card().at("value"), "보고서.pdf");
  EXPECT_EQ(window->draft().card().at("sourceBookmark"), "bWs=");
  // The replacement keeps the card's fileID, so the new bytes go under the old identity and no
  // second file appears beside it.
  EXPECT_EQ(window->draft().card().at("fileID"), "F-1");
  EXPECT_EQ(e.view().filename, "보고서.pdf");
  ASSERT_NE(window->dropZone(), nullptr);
  EXPECT_EQ(window->dropZone()->size(), 20'000'000);
  e.view().press(CardWindowAction::save);
  ASSERT_EQ(e.saves.size(), 1u);
  ASSERT_TRUE(e.saves[0].bytes);
  EXPECT_EQ(e.saves[0].bytes->size(), 20'000'000u);
  EXPECT_EQ(e.saves[0].card.at("fileID"), "F-1");
}

TEST(CardWindowEditing, SwitchingKindsKeepsTheFileAndTheMemo) {
  Editing e;
  const auto window = e.openNew();
  // The content needs 178 and the view is given 348, so the parts around the content take 170.
  EXPECT_EQ(window->compactContentHeight(), 178);
  EXPECT_EQ(e.view().compactHeight, 348);
  EXPECT_EQ(e.view().compactWidths, std::make_pair(440.0, 1200.0));

  e.switchTo(1);
  EXPECT_TRUE(e.view().compactFile);
  EXPECT_EQ(e.view().compactHeight, 310);
  // The title is filled in so that the missing file is the only thing left to refuse.
  e.view().title = "제목";
  e.view().press(CardWindowAction::save);
  EXPECT_EQ(window->message(), "저장할 파일을 선택해주세요.");
  // A message adds 36 to the height: 310 becomes 346. Choosing a file then clears the message and
  // gives the lower layout of 246.
  EXPECT_EQ(e.view().compactHeight, 346);

  window->replaceAttachment("/d/photo.png", Editing::bytes(10), Editing::bookmark());
  EXPECT_EQ(e.view().compactHeight, 246);
  // Typed while the file kind is showing. The text must come back as the memo's value later on,
  // although a file card uses the same "value" field for its file name.
  e.view().memo = "메모 내용";
  e.switchTo(0);
  EXPECT_EQ(e.view().compactHeight, 348);
  e.switchTo(1);
  EXPECT_EQ(window->draft().card().at("value"), "photo.png");
  EXPECT_EQ(e.view().compactHeight, 246);

  e.switchTo(0);
  e.failures.push_back(Failure(kAppErrorDomain, 1, "저장하지 못했어요."));
  e.view().press(CardWindowAction::save);
  EXPECT_EQ(window->message(), "저장하지 못했어요.");
  // The memo layout grows by the same 36 for a message, to 384.
  EXPECT_EQ(e.view().compactHeight, 348 + 36);
  EXPECT_FALSE(window->cleared());
  e.view().press(CardWindowAction::save); // retried, now accepted
  ASSERT_EQ(e.saves.size(), 2u);
  // The failed save and the retry must carry the same record. A file was chosen in this window,
  // yet neither record names it and no bytes travel, because the kind at the time of saving is
  // text.
  for (const Saved& saved : e.saves) {
    EXPECT_EQ(saved.card.at("type"), "text");
    EXPECT_EQ(saved.card.at("value"), "메모 내용");
    EXPECT_FALSE(saved.card.contains("fileID"));
    EXPECT_FALSE(saved.card.contains("sourceBookmark"));
    EXPECT_FALSE(saved.bytes);
  }
  EXPECT_TRUE(window->cleared());
}

TEST(CardWindowEditing, RemovingTheFileEmptiesTheDraft) {
  Editing e;
  const auto window = e.openNew();
  e.switchTo(1);
  window->replaceAttachment("/d/a.bin", Editing::bytes(10), Editing::bookmark());
  window->removeAttachment();
  EXPECT_EQ(window->draft().card().at("value"), "");
  // The bookmark has to go with the file, or a later save would still point at the removed source.
  EXPECT_FALSE(window->draft().card().contains("sourceBookmark"));
  EXPECT_FALSE(window->draft().hasAttachment());
  EXPECT_EQ(window->draft().fileDraftName(), "");
  // Back to the height the file kind has before a file is chosen.
  EXPECT_EQ(e.view().compactHeight, 310);
}

// Closing an editor with unsaved changes asks first, in the page's words, with the
// safe answer first; "취소" keeps the window and what was typed, "버리기" closes it.
// The close box asks as the buttons and Escape do. Without changes, or with a change
// undone, it closes at once.
TEST(CardWindowEditing, ClosingWithUnsavedChangesAsksFirst) {
  const Json blank = {{"id", "N"}, {"type", "text"}, {"title", ""}, {"value", ""}};
  struct Case {
    const char* what;
    Json card;
    bool isNew;
    std::function<void(Editing&, NativeCardWindow&)> change;
  };
  // Each row changes one thing in an otherwise untouched editor, for new, existing, protected and
  // file cards, so a field left out of the comparison shows up under its own name.
  const Case cases[] = {
      {"a new title", blank, true, [](Editing& e, auto&) { e.view().title = "장보기"; }},
      {"a new memo", blank, true, [](Editing& e, auto&) { e.view().memo = "우유"; }},
      {"a new file", blank, true,
       [](Editing& e, NativeCardWindow& window) {
         e.switchTo(1);
         window.replaceAttachment("/d/a.bin", Editing::bytes(4), Editing::bookmark());
       }},
      {"a title", memo("A"), false, [](Editing& e, auto&) { e.view().title = "다른 제목"; }},
      {"a memo", memo("A"), false, [](Editing& e, auto&) { e.view().memo += "!"; }},
      {"the protection", memo("A"), false, [](Editing& e, auto&) { e.view().protect = true; }},
      {"a protected memo", memo("P", true), false,
       [](Editing& e, auto&) { e.view().memo = "바뀐 비밀"; }},
      {"a file card's file", fileCard("F"), false,
       [](Editing&, NativeCardWindow& window) {
         window.replaceAttachment("/d/b.bin", Editing::bytes(4), Editing::bookmark());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Editing e;
    auto window = e.openEditor(c.card, c.isNew);
    EXPECT_FALSE(window->hasUnsavedChanges());
    // The title is changed and put back before closing. Unsaved changes are thus a matter of
    // comparing values; a flag set at the first edit would ask here for nothing.
    e.view().title = "잠깐";
    e.view().title = c.card.at("title");
    e.view().press(CardWindowAction::close);
    EXPECT_TRUE(e.sheets.begun.empty());
    EXPECT_TRUE(window->cleared());

    // The first window is closed by now, and view() gives the newest live view, so the steps below
    // act on this second one.
    window = e.openEditor(c.card, c.isNew);
    c.change(e, *window);
    const std::string typed = e.view().title;
    e.view().press(CardWindowAction::close);
    ASSERT_EQ(e.sheets.begun.size(), 1u);
    // This refers to the entry in the list of sheets and is used only until the next sheet begins.
    const auto& asked = e.sheets.begun.back();
    EXPECT_EQ(asked->kind, test::FakeSheet::Kind::alert);
    EXPECT_EQ(asked->parent, &e.view());
    EXPECT_EQ(asked->alertOptions.message, "작성 중인 내용을 버릴까요?");
    EXPECT_EQ(asked->alertOptions.informative, "저장하지 않은 변경 내용은 사라져요.");
    EXPECT_EQ(asked->alertOptions.buttons, (std::vector<std::string>{"취소", "버리기"}));
    // Asked once: the window carries the question already.
    e.view().press(CardWindowAction::close);
    EXPECT_EQ(e.sheets.begun.size(), 1u);
    asked->answer(sheet_response::alertFirstButton, {});
    EXPECT_FALSE(window->cleared());
    EXPECT_FALSE(e.view().closed);
    EXPECT_EQ(e.view().title, typed);

    // The close box must not close the view by itself: it stays open until the question is
    // answered.
    e.view().userClose();
    ASSERT_EQ(e.sheets.begun.size(), 2u);
    EXPECT_FALSE(e.view().closed);
    // Buttons are numbered in order from the first, so one more than the first is "버리기".
    e.sheets.begun.back()->answer(sheet_response::alertFirstButton + 1, {});
    EXPECT_TRUE(window->cleared());
    EXPECT_TRUE(e.view().closed);
    // Throwing the changes away must not save them on the way out.
    EXPECT_TRUE(e.saves.empty());
  }
}

TEST(CardWindowEditing, APanelAnswerAfterTheWindowClosedDoesNothing) {
  test::TempDir temp;
  const std::filesystem::path file = temp / "late.txt";
  // The stream is a temporary, so the file is written and closed by the end of this statement,
  // before a window reads it.
  std::ofstream(file) << "late";
  Editing e;
  const auto window = e.openEditor(fileCard("F"));
  window->chooseAttachment();
  ASSERT_EQ(e.sheets.begun.size(), 1u);
  // Keeps the sheet itself, because it is answered again after its window has closed.
  const auto sheet = e.sheets.begun.back();
  EXPECT_TRUE(sheet->openOptions.chooseFiles);
  EXPECT_FALSE(sheet->openOptions.chooseFolders);
  EXPECT_FALSE(sheet->openOptions.multiple);

  window->closeSecurely();
  EXPECT_FALSE(sheet->isOpen()); // ended by the clearing, as a cancel
  // A late answer with a real, readable file must still have no effect on the closed window's
  // draft.
  sheet->answer(sheet_response::ok, {file});
  EXPECT_FALSE(window->draft().hasAttachment());
  EXPECT_TRUE(e.saves.empty());

  // An open window takes the panel's file.
  const auto second = e.openEditor(fileCard("G"));
  // No reader is passed on this path, so the file written above is really read.
  second->chooseAttachment();
  e.sheets.begun.back()->answer(sheet_response::ok, {file});
  EXPECT_EQ(second->draft().card().at("value"), "late.txt");
  EXPECT_TRUE(second->draft().hasAttachment());
}

} // namespace
} // namespace zindle::card_window_editing_test
