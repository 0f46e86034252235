// "previewFile" and "exportFile": what is refused at once, the save panel and its
// ticket, the checks at the panel's answer and right before publication, and one
// reply on every path.
#include "base/uuid.h"
#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"
#include "files/secure_export.h"
#include "support/faulty_file_system.h"
#include "support/protected_app.h"
#include "support/temp_dir.h"
#include "windows/card_windows_controller.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace zindle::file_commands_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotFound = "첨부파일을 찾을 수 없어요.";
constexpr const char* kCancelledAtAnswer = "앱이 잠겨 내보내기를 취소했어요.";
constexpr const char* kCancelledAtPublication = "앱이 잠기거나 시간이 지나 내보내기를 취소했어요.";
constexpr const char* kFromOpenWindow = "열려 있는 파일 창에서 다시 내보내기를 눌러주세요.";

// A file that cannot be opened reads as "", so comparing with non-empty text also proves that the
// file exists.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test starts with three cards: F is an unprotected file, M is a text card without a file,
// and P is a protected file whose use needs authentication.
struct FileCommands : ::testing::Test {
  FileCommands() {
    const std::string bytes = "plain attachment";
    p.cards().upsertUnprotected(
        {{"id", "F"}, {"type", "file"}, {"title", "파일"}, {"value", "보고서.pdf"}},
        SecretBytes::fromString(bytes));
    p.cards().upsertUnprotected({{"id", "M"}, {"type", "text"}, {"title", "메모"}, {"value", "v"}});
    p.protect("P", "비밀.pdf", "file");
  }

  // The save panel begun last, still open.
  std::shared_ptr<test::FakeSheet> panel() {
    // Null means that no save panel is waiting: nothing was begun, the last sheet is of another
    // kind, or it has been answered or ended. Tests that look at a sheet after its answer must
    // therefore keep the pointer they got before.
    auto& begun = p.fakes.sheets.begun;
    if (begun.empty() || begun.back()->kind != test::FakeSheet::Kind::savePanel ||
        !begun.back()->isOpen())
      return nullptr;
    return begun.back();
  }

  // Before the controller, which may be pointed at it and must not outlive it.
  test::FaultyFileSystem faulty;
  test::ProtectedApp p;
  test::TempDir out;
};

TEST_F(FileCommands, PreviewOpensAViewerAndWrongCardsAreRefused) {
  auto& preview = p.send("previewFile", {{"id", "F"}});
  ASSERT_EQ(preview.count(), 1u);
  EXPECT_EQ(preview.all()[0].result, Json(true));
  ASSERT_EQ(p.app->cardWindows().state().cardWindows.size(), 1u);
  const auto& window = p.app->cardWindows().state().cardWindows.windows()[0].second;
  EXPECT_EQ(window->cardID(), "F");
  EXPECT_TRUE(window->draft().hasAttachment());
  EXPECT_FALSE(window->isEditing());

  // A text card, an unknown id, an id that is not a string and a missing id get the same error
  // from both commands. Each is answered at once, and no authentication dialog appears for them.
  for (const Json& payload :
       {Json{{"id", "M"}}, Json{{"id", "nope"}}, Json{{"id", 3}}, Json::object()})
    for (const char* command : {"previewFile", "exportFile"}) {
      auto& answers = p.send(command, payload);
      ASSERT_EQ(answers.count(), 1u);
      EXPECT_EQ(answers.all()[0].error, kNotFound) << command << " " << payload;
    }
  EXPECT_EQ(p.dialogs(), 0);
}

TEST_F(FileCommands, ExportWritesAnOwnerOnlyCopyWhereTheUserChose) {
  auto& answers = p.send("exportFile", {{"id", "F"}});
  // Kept in a variable because panel() returns null once the sheet is answered.
  const auto sheet = panel();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->parent, p.fakes.panel());
  EXPECT_EQ(sheet->saveOptions.name, "보고서.pdf");
  EXPECT_EQ(sheet->saveOptions.message,
            "선택한 위치에 암호화되지 않은 사본을 저장합니다. 이 사본은 "
            "앱 잠금이나 삭제로 회수되지 않습니다.");
  // No export yet and no documents folder: the home folder, never the working one.
  EXPECT_EQ(sheet->saveOptions.directory, p.fakes.folders.homeFolder);
  // An open panel is not an answer; the single reply comes after the user has chosen and the write
  // has run.
  EXPECT_EQ(answers.count(), 0u);
  sheet->answer(sheet_response::ok, {out / "보고서.pdf"});
  p.settle();
  ASSERT_EQ(answers.count(), 1u);
  // It says where the copy went, from home where it can.
  EXPECT_EQ(answers.all()[0].result,
            (Json{{"notice", "내보냈어요: " + (out / "보고서.pdf").string()}}));
  EXPECT_EQ(contents(out / "보고서.pdf"), "plain attachment");
  struct stat info {};
  ASSERT_EQ(::stat((out / "보고서.pdf").c_str(), &info), 0);
  // The mask keeps the permission bits alone. 0600 lets the owner read and write and gives group
  // and others nothing, which matters because the copy is unencrypted.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Cancelled: false, nothing written. The panel started where the last export went.
  auto& cancelled = p.send("exportFile", {{"id", "F"}});
  // The first export succeeded into `out`, so that folder now takes the place of home as the
  // starting point.
  EXPECT_EQ(panel()->saveOptions.directory, out.path());
  panel()->answer(sheet_response::cancel, {});
  p.settle();
  ASSERT_EQ(cancelled.count(), 1u);
  EXPECT_EQ(cancelled.all()[0].result, Json(false));

  // Asked while the application is in the background.
  p.fakes.application.active = false;
  // Refused before a panel is begun, so the reply is there without settling and panel() finds
  // nothing open.
  auto& inactive = p.send("exportFile", {{"id", "F"}});
  ASSERT_EQ(inactive.count(), 1u);
  EXPECT_EQ(inactive.all()[0].error, kFromOpenWindow);
  EXPECT_EQ(panel(), nullptr);
}

TEST_F(FileCommands, ConfirmedAfterTheTicketEndedWritesNothing) {
  auto& answers = p.send("exportFile", {{"id", "F"}});
  // Only the clock moves here, and the panel is still open to be answered. The refusal therefore
  // comes from the check made at the answer, which finds the ticket over after 121 seconds.
  p.fakes.clock.advance(Duration(121));
  panel()->answer(sheet_response::ok, {out / "late"});
  p.settle();
  ASSERT_EQ(answers.count(), 1u);
  EXPECT_EQ(answers.all()[0].error, kCancelledAtAnswer);
  EXPECT_FALSE(fs::exists(out / "late"));
}

TEST_F(FileCommands, LockAfterConfirmingVetoesThePublication) {
  // The target already exists, so the test can tell a vetoed export from one that truncated or
  // replaced the file before the last check.
  std::ofstream(out / "kept") << "older";
  auto& answers = p.send("exportFile", {{"id", "F"}});
  panel()->answer(sheet_response::ok, {out / "kept"});
  // The write waits on `io` while the user locks everything.
  p.fakes.mainQueue.runAll();
  EXPECT_EQ(answers.count(), 0u);
  p.send("lockProtected");
  ASSERT_EQ(answers.count(), 1u);
  EXPECT_EQ(answers.all()[0].error, kCancelledAtPublication);
  EXPECT_EQ(contents(out / "kept"), "older");
  // No other name may be left in the folder: the veto also removes the staged copy.
  for (const auto& entry : fs::directory_iterator(out.path()))
    EXPECT_EQ(entry.path().filename(), "kept");
}

TEST_F(FileCommands, TwoExportsAreWrittenOneAfterTheOther) {
  auto& first = p.send("exportFile", {{"id", "F"}});
  panel()->answer(sheet_response::ok, {out / "one"});
  // The first export is confirmed but unanswered when the second is asked for. The second must
  // still get its own panel instead of being refused or replacing the first.
  p.fakes.mainQueue.runAll();
  auto& second = p.send("exportFile", {{"id", "F"}});
  ASSERT_NE(panel(), nullptr);
  panel()->answer(sheet_response::ok, {out / "two"});
  p.settle();
  ASSERT_EQ(first.count(), 1u);
  ASSERT_EQ(second.count(), 1u);
  // Each reply names its own destination, so the two exports do not share or overwrite each
  // other's pending state.
  EXPECT_EQ(first.all()[0].result, (Json{{"notice", "내보냈어요: " + (out / "one").string()}}));
  EXPECT_EQ(second.all()[0].result, (Json{{"notice", "내보냈어요: " + (out / "two").string()}}));
  EXPECT_EQ(contents(out / "one"), "plain attachment");
  EXPECT_EQ(contents(out / "two"), "plain attachment");
}

TEST_F(FileCommands, ProtectedExportLivesInsideItsLease) {
  auto& first = p.send("exportFile", {{"id", "P"}});
  // For a protected card the authentication comes first; the save panel is begun only after it
  // succeeds.
  EXPECT_TRUE(p.dialogOpen());
  p.authenticate();
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(panel()->saveOptions.name, "비밀.pdf");
  // Saving below home makes the notice use the short "~/" form, unlike the exports to `out`, which
  // are told by their full path.
  const fs::path home = p.fakes.folders.homeFolder;
  fs::create_directory(home / "문서");
  panel()->answer(sheet_response::ok, {home / "문서" / "p.pdf"});
  p.settle();
  ASSERT_EQ(first.count(), 1u);
  EXPECT_EQ(first.all()[0].result, (Json{{"notice", "내보냈어요: ~/문서/p.pdf"}}));
  EXPECT_EQ(contents(home / "문서" / "p.pdf"), "%PDF");

  // The lease is reused; its end ends the open panel, which answers false.
  p.fakes.scheduler.advance(Duration(260));
  auto& second = p.send("exportFile", {{"id", "P"}});
  // dialogs() counts from the start of the test, so 1 is the authentication of the first export.
  EXPECT_EQ(p.dialogs(), 1) << "no second authentication";
  const auto sheet = panel();
  ASSERT_NE(sheet, nullptr);
  // 260 + 41 = 301 seconds have passed since the first export. The lease was still good at 260 and
  // has ended by now, and its end closes the sheet without an answer from the user.
  p.fakes.scheduler.advance(Duration(41));
  p.settle();
  EXPECT_FALSE(sheet->isOpen());
  ASSERT_EQ(second.count(), 1u);
  EXPECT_EQ(second.all()[0].result, Json(false));

  // A refused authentication is the answer's text.
  auto& refused = p.send("previewFile", {{"id", "P"}});
  // The lease is over, so the preview had to ask again and last() is that new request. It fails
  // without a reason, yet the reply must still carry an error.
  p.fakes.authenticator.last()->fail(std::nullopt);
  p.settle();
  ASSERT_EQ(refused.count(), 1u);
  EXPECT_TRUE(refused.all()[0].error.has_value());
}

TEST_F(FileCommands, ViewerExportFromAClosedWindowIsRefused) {
  p.send("previewFile", {{"id", "F"}});
  ASSERT_EQ(p.app->cardWindows().state().cardWindows.size(), 1u);
  // A copy of the handle, since closing the window takes its entry out of the list while the test
  // still needs it.
  auto window = p.app->cardWindows().state().cardWindows.windows()[0].second;
  window->exportFile();
  const auto sheet = panel();
  ASSERT_NE(sheet, nullptr);
  // An export started in the viewer hangs its sheet on that window, not on the main panel as the
  // `exportFile` command does. That is why closing the window can end it.
  EXPECT_EQ(sheet->parent, &window->view());
  // Closing the window ends its sheet: false, which the viewer does not show.
  window->closeSecurely();
  p.settle();
  EXPECT_FALSE(sheet->isOpen());
  EXPECT_TRUE(p.fakes.alerts.shown.empty());
  EXPECT_EQ(p.app->cardWindows().state().cardWindows.size(), 0u);
}

TEST_F(FileCommands, PlainCopyLeftStagedIsRemovedAtTheNextStart) {
  // The replacement must be in place before the relaunch, so that the application under test is
  // built on it.
  p.fakes.fileSystem = &faulty;
  p.relaunch();
  // This folder has the same name pattern as a staged one but no record. It must survive, which
  // shows that the cleanup goes by records and not by names.
  const fs::path unrelated = out / (".zindle-export-tmp-" + makeUuid());
  fs::create_directory(unrelated);

  // Vetoed by a lock, and the staged copy cannot be removed: it stays behind as a
  // killed export leaves it.
  auto& answers = p.send("exportFile", {{"id", "F"}});
  panel()->answer(sheet_response::ok, {out / "copy.pdf"});
  p.fakes.mainQueue.runAll();
  // Set after the panel's answer and before the lock, so that it is the removal following the veto
  // that fails.
  faulty.failAt("unlinkat", EIO);
  p.send("lockProtected");
  ASSERT_EQ(answers.count(), 1u);
  EXPECT_EQ(answers.all()[0].error, kCancelledAtPublication);
  fs::path staged;
  for (const auto& entry : fs::directory_iterator(out.path()))
    if (entry.path() != unrelated)
      staged = entry.path();
  const std::string prefix = ".zindle-export-tmp-";
  // Must be an ASSERT: with no match `staged` is empty, and the substr below would throw on a name
  // shorter than the prefix.
  ASSERT_TRUE(staged.filename().string().starts_with(prefix)) << staged;
  // One uuid ties together the staged folder, the file inside it and the record in the data
  // folder, which is how the next start finds what to remove.
  const std::string uuid = staged.filename().string().substr(prefix.size());
  EXPECT_EQ(contents(staged / (".zindle-export-" + uuid)), "plain attachment");
  const fs::path record =
      p.fakes.folders.data / kStorageFolderName / SecureExport::recordFolderName / uuid;
  EXPECT_TRUE(fs::exists(record));

  // The fault has to be cleared first, or the cleanup during the relaunch would fail in the same
  // way.
  faulty.clear();
  p.relaunch();
  EXPECT_FALSE(fs::exists(staged));
  EXPECT_FALSE(fs::exists(record));
  EXPECT_TRUE(fs::is_directory(unrelated));
  // The restart discards the staged copy; it does not finish the vetoed export.
  EXPECT_FALSE(fs::exists(out / "copy.pdf"));
}

} // namespace
} // namespace zindle::file_commands_test
