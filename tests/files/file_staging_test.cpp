// Staging files in memory for a card not saved yet: the limits, the names, the
// chooser's answers, the save that uses a staged file and the lock that drops them.
#include "app/app_delegate.h"

#include "base/base64.h"
#include "base/uuid.h"
#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"
#include "files/files_controller.h"
#include "protection/protection_controller.h"
#include "storage/attachment_source.h"
#include "support/app_harness.h"
#include "support/page_events.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zindle::file_staging_test {
namespace {

using test::Answer;
using test::Answers;
using test::AppHarness;

const std::string kLimitText =
    "선택한 파일이 너무 많거나 커요. 편집을 저장하거나 앱을 닫고 다시 시도해주세요.";
const std::string kImportText = "파일 크기 또는 형식 오류";

// For commands that answer within one run of the main queue. `answers` lives only as long as this
// call, so commands that wait for a sheet use the Chooser below instead.
Answer command(AppHarness& h, const std::string& name, const Json& payload = Json::object()) {
  Answers answers;
  h.app->handleCommand(name, payload, answers.handler());
  h.fakes.mainQueue.runAll();
  return answers.only();
}

SecretBytes bytesOf(std::size_t size) {
  return SecretBytes(std::vector<std::uint8_t>(size, 'x'));
}

// The error text of a staging, or "" when it was staged.
std::string stagingError(AppHarness& h, std::size_t size, const std::string& name = "a.txt") {
  // A refusal is thrown as a Failure, and its text is what the page would be shown. Other
  // exceptions are let through and fail the test.
  try {
    h.app->files().stageFile(bytesOf(size), name, std::nullopt);
  } catch (const Failure& failure) {
    return failure.description();
  }
  return "";
}

// Moves the clock without running timers, so expired entries stay in the map until something
// prunes them.
void advance(AppHarness& h, double seconds) {
  h.fakes.clock.advance(Duration(seconds));
}

// The details of the events named `name` that the page was sent.
std::vector<Json> eventDetails(const AppHarness& h, const std::string& name) {
  return test::pageEventDetails(h.web().evaluated, name);
}

TEST(FileStaging, KeepsToTheSizeCountAndTotalLimits) {
  AppHarness h;
  // The limit of 20,000,000 bytes is inclusive: one byte more is refused, and the exact size is
  // accepted on the next line.
  EXPECT_EQ(stagingError(h, 20'000'001), kLimitText);
  EXPECT_EQ(stagingError(h, 20'000'000), "");
  EXPECT_EQ(stagingError(h, 20'000'000), "");
  // Two full files leave no room for one more byte.
  EXPECT_EQ(stagingError(h, 1), kLimitText);
  EXPECT_EQ(h.app->files().state().pendingFiles.size(), 2u);

  // Their time runs out: an entry whose expiry is now is dead, and a refused staging
  // still prunes.
  advance(h, 300);
  EXPECT_EQ(stagingError(h, 20'000'001), kLimitText);
  EXPECT_TRUE(h.app->files().state().pendingFiles.empty());

  // Counting from here, these seven expire at 300 seconds and the eighth, staged at 1, expires at
  // 301. After the later step the clock stands at 300.5, so only the eighth is alive and the new
  // file makes two.
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(stagingError(h, 10), "") << i;
  advance(h, 1);
  EXPECT_EQ(stagingError(h, 10), "");
  EXPECT_EQ(stagingError(h, 10), kLimitText); // the ninth of eight live ones
  advance(h, 299.5);                          // the first seven are dead now
  EXPECT_EQ(stagingError(h, 10), "");
  EXPECT_EQ(h.app->files().state().pendingFiles.size(), 2u);
}

TEST(FileStaging, StagesTheLastComponentOfAUsableName) {
  // An empty `staged` marks a name that must be refused. "folder/.." is judged by its last part
  // and not resolved, and a control character refuses the whole name, whereas exportFileName
  // strips such characters from a suggested name.
  const struct {
    std::string given, staged;
  } cases[] = {
      {"folder/report.pdf", "report.pdf"},
      {"folder/", "folder"},
      {"a//b.txt//", "b.txt"},
      {"", ""},
      {".", ""},
      {"..", ""},
      {"folder/..", ""},
      {"///", ""},
      {"a\u0007b", ""},
      {"보고서 v2.pdf", "보고서 v2.pdf"},
  };
  for (const auto& c : cases) {
    // A new application for each row, so that an empty map proves that this row staged nothing.
    AppHarness h;
    const Answer answer =
        command(h, "importFile", {{"name", c.given}, {"data", base64Encode(bytesOf(4).span())}});
    if (c.staged.empty()) {
      EXPECT_EQ(answer.error, "파일 이름 오류") << c.given;
      EXPECT_TRUE(h.app->files().state().pendingFiles.empty()) << c.given;
      continue;
    }
    ASSERT_TRUE(answer.result) << c.given;
    EXPECT_EQ(answer.result->at("name"), c.staged);
    const std::string id = answer.result->at("id");
    // Comparing the id with its own canonical form checks that it is a UUID and already in that
    // form.
    EXPECT_EQ(id, canonicalUuid(id).value_or("")); // upper case
    // Four "x" bytes give no thumbnail, and then the key is left out rather than sent as null.
    EXPECT_FALSE(answer.result->contains("preview")) << c.given;
    EXPECT_EQ(h.app->files().state().pendingFiles.at(id).name, c.staged);
  }
}

TEST(FileStaging, ImportRefusesWhatIsNotStrictBase64OfAFileWithinTheLimit) {
  AppHarness h;
  // The decoded size has to be checked as well as the text's length: 20,000,000 and 20,000,001
  // bytes both encode to 26,666,668 characters. The 28,000,000 letters would decode to 21,000,000
  // bytes. The short rows cover missing or mistyped fields, whitespace, missing padding and a
  // character outside the alphabet.
  const Json refused[] = {
      Json::object(),
      {{"name", "a.txt"}},
      {{"name", 1}, {"data", "YWJj"}},
      {{"name", "a.txt"}, {"data", "YW\nJj"}},
      {{"name", "a.txt"}, {"data", "YW Jj"}},
      {{"name", "a.txt"}, {"data", "YWI"}},
      {{"name", "a.txt"}, {"data", "YWI*"}},
      {{"name", "a.txt"}, {"data", std::string(28'000'000, 'A')}},
      {{"name", "a.txt"}, {"data", base64Encode(bytesOf(20'000'001).span())}},
  };
  for (const Json& payload : refused) {
    const Answer answer = command(h, "importFile", payload);
    // The payload is cut to 60 characters because some rows would print megabytes on failure.
    EXPECT_EQ(answer.error, kImportText) << payload.dump().substr(0, 60);
  }
  EXPECT_TRUE(h.app->files().state().pendingFiles.empty());

  const Answer full = command(
      h, "importFile", {{"name", "a.bin"}, {"data", base64Encode(bytesOf(20'000'000).span())}});
  ASSERT_TRUE(full.result);
  const auto& staged = h.app->files().state().pendingFiles.at(full.result->at("id"));
  EXPECT_EQ(staged.data.size(), 20'000'000u);
  // The page sends bytes and a name but no path, so there is no source to bookmark.
  EXPECT_FALSE(staged.sourceBookmark);
}

TEST(FileStaging, AThumbnailComesWithTheAnswerWhenOneCanBeMade) {
  AppHarness h;
  const std::string pdf = "%PDF-1.4 /Page 100x50";
  const Answer answer = command(
      h, "importFile",
      {{"name", "doc.pdf"},
       {"data",
        base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size()))}});
  ASSERT_TRUE(answer.result);
  // Only the prefix is compared, which leaves the image's own bytes free to change.
  EXPECT_TRUE(answer.result->at("preview").at("dataURL").get<std::string>().starts_with(
      "data:image/png;base64,"));
}

// The harness is the base class, so its home folder exists by the time `file` is initialised from
// it. choose() returns with the sheet open and unanswered; the reply reaches `answers` when the
// sheet ends.
struct Chooser : AppHarness {
  std::filesystem::path file = fakes.home.path() / "보고서.pdf";
  Answers answers;

  Chooser() { std::ofstream(file) << "%PDF-1.4 report"; }
  std::shared_ptr<test::FakeSheet> choose() {
    h().app->handleCommand("chooseFile", Json::object(), answers.handler());
    return fakes.sheets.begun.back();
  }
  AppHarness& h() { return *this; }
};

TEST(FileStaging, AChosenFileIsStagedWithItsBookmark) {
  Chooser c;
  const auto sheet = c.choose();
  EXPECT_EQ(sheet->parent, c.fakes.panel());
  EXPECT_TRUE(sheet->openOptions.chooseFiles);
  EXPECT_FALSE(sheet->openOptions.chooseFolders);
  EXPECT_FALSE(sheet->openOptions.multiple);
  EXPECT_EQ(sheet->openOptions.message,
            "선택한 파일은 저장 전까지 메모리에만 보관합니다. (최대 20MB)");
  sheet->answer(sheet_response::ok, {c.file});
  const Answer answer = c.answers.only();
  ASSERT_TRUE(answer.result) << answer.error.value_or("");
  EXPECT_EQ(answer.result->at("name"), "보고서.pdf");
  EXPECT_TRUE(answer.result->contains("preview"));
  const auto& staged = c.app->files().state().pendingFiles.at(answer.result->at("id"));
  // The bytes are already held in memory at this point; the bookmark only remembers where they
  // came from.
  EXPECT_EQ(staged.data.view(), "%PDF-1.4 report");
  ASSERT_TRUE(staged.sourceBookmark);
  // Canonical because the temporary folder may be reached through a symbolic link, while the
  // resolved bookmark gives the real path.
  EXPECT_EQ(AttachmentSource::resolve(*staged.sourceBookmark).url,
            std::filesystem::canonical(c.file));
}

TEST(FileStaging, ACancelALockOrAnUnreadableChoiceStagesNothing) {
  // A row without an error expects a null result, meaning that the page has nothing to report.
  // Confirming with no path counts as a cancel. The lock row never answers the sheet, so the lock
  // itself must close it and send the reply. The expired row answers at exactly 300 seconds, when
  // the ticket is already over. Only the folder is a mistake to tell the user about.
  const struct {
    const char* name;
    std::function<void(Chooser&, test::FakeSheet&)> act;
    std::optional<std::string> error;
  } cases[] = {
      {"cancel", [](Chooser&, test::FakeSheet& s) { s.answer(sheet_response::cancel, {}); }, {}},
      {"no path", [](Chooser&, test::FakeSheet& s) { s.answer(sheet_response::ok, {}); }, {}},
      {"lock",
       [](Chooser& c, test::FakeSheet&) {
         c.app->protection().lockProtected(ProtectionController::ProtectedLockReason::manual);
       },
       {}},
      {"ticket expired",
       [](Chooser& c, test::FakeSheet& s) {
         c.fakes.clock.advance(Duration(300));
         s.answer(sheet_response::ok, {c.file});
       },
       {}},
      {"a folder",
       [](Chooser& c, test::FakeSheet& s) { s.answer(sheet_response::ok, {c.fakes.home.path()}); },
       "폴더 대신 파일을 선택해주세요."},
  };
  for (const auto& k : cases) {
    Chooser c;
    const auto sheet = c.choose();
    k.act(c, *sheet);
    const Answer answer = c.answers.only();
    EXPECT_EQ(answer.error, k.error) << k.name;
    if (!k.error) {
      EXPECT_EQ(answer.result, Json(nullptr)) << k.name;
    }
    // Checked for the lock above all, where no answer from the user has closed the sheet.
    EXPECT_FALSE(sheet->isOpen()) << k.name;
    EXPECT_TRUE(c.app->files().state().pendingFiles.empty()) << k.name;
  }
}

TEST(FileStaging, ASaveUsesUpTheStagedFileOnlyWhenTheStoreTakesIt) {
  AppHarness h;
  const Answer staged = command(
      h, "importFile", {{"name", "notes/plan.txt"}, {"data", base64Encode(bytesOf(5).span())}});
  const std::string token = staged.result->at("id");
  // Both types save the same card id with the same token, so the attempts differ only in the type.
  const auto save = [&](const std::string& type) {
    return command(
        h, "saveCard",
        {{"card",
          {{"id", "C"}, {"type", type}, {"title", "계획"}, {"value", "x"}, {"fileID", token}}}});
  };

  // A memo cannot carry a file: the staged file stays for the next try.
  EXPECT_TRUE(save("text").error.has_value());
  EXPECT_TRUE(h.app->files().state().pendingFiles.contains(token));

  const Answer saved = save("file");
  ASSERT_FALSE(saved.error) << *saved.error;
  EXPECT_FALSE(h.app->files().state().pendingFiles.contains(token));
  const auto card = h.cards().card("C");
  ASSERT_TRUE(card);
  // The card was sent with the value "x". The stored value is the staged file's name, already cut
  // from "notes/plan.txt" to its last part.
  EXPECT_EQ(card->at("value"), "plan.txt");
  // The token only names the file in memory; the stored attachment gets an id of its own.
  EXPECT_NE(card->at("fileID"), token);
  EXPECT_EQ(h.cards().readAttachment("C").data, Bytes(5, 'x'));

  // A token works once, even for saving the same card again.
  EXPECT_EQ(save("file").error, "첨부파일을 다시 선택해주세요.");
}

TEST(FileStaging, AnExpiredStagedFileIsRefusedAndKept) {
  AppHarness h;
  const std::string token =
      command(h, "importFile", {{"name", "a.txt"}, {"data", "YWJj"}}).result->at("id");
  // Exactly 300 seconds, the first moment at which the file counts as expired.
  advance(h, 300);
  const Answer answer = command(
      h, "saveCard",
      {{"card",
        {{"id", "C"}, {"type", "file"}, {"title", "t"}, {"value", "a.txt"}, {"fileID", token}}}});
  EXPECT_EQ(answer.error, "파일 선택 시간이 만료됐어요. 다시 선택해주세요.");
  // A save does not prune, unlike stageFile, so the dead entry stays until a later staging or a
  // lock drops it.
  EXPECT_TRUE(h.app->files().state().pendingFiles.contains(token));
  EXPECT_FALSE(h.cards().card("C"));
}

TEST(FileStaging, ALockDropsEveryStagedFileAndNamesThemOnce) {
  AppHarness h;
  // With nothing staged, a lock sends the page no event.
  h.app->protection().lockProtected(ProtectionController::ProtectedLockReason::manual);
  EXPECT_TRUE(eventDetails(h, "quovin-files-cleared").empty());

  const std::string first = h.app->files().stageFile(bytesOf(3), "a", std::nullopt).at("id");
  const std::string second = h.app->files().stageFile(bytesOf(3), "b", std::nullopt).at("id");
  // A different reason from the lock above: hiding drops staged files too, not just a lock by
  // hand.
  h.app->protection().lockProtected(ProtectionController::ProtectedLockReason::hidden);
  EXPECT_TRUE(h.app->files().state().pendingFiles.empty());
  const std::vector<Json> details = eventDetails(h, "quovin-files-cleared");
  // One event carries both ids, so the page can forget them together.
  ASSERT_EQ(details.size(), 1u);
  std::vector<std::string> ids = details[0];
  // Both lists are sorted because the order of the ids in the event is not part of the contract.
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> expected = {first, second};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
}

} // namespace
} // namespace zindle::file_staging_test
