// "revealSourceFile": the card's source file shown in the file manager, a stale
// bookmark renewed first, and the reconnection panel where no usable bookmark is
// stored; a request that can no longer be honoured ends with its message.
#include "cards/cards_controller.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "support/faulty_file_system.h"
#include "support/protected_app.h"
#include "support/temp_dir.h"

#include "storage/attachment_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace zindle::source_reveal_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileCardNotFound = "파일 카드를 찾지 못했어요.";
constexpr const char* kOpenFromOpenWindow = "열려 있는 파일 창에서 원본 폴더를 열어주세요.";
constexpr const char* kRevealFailed = "폴더를 열지 못했어요. 파일 관리자가 있는지 확인해주세요.";
constexpr const char* kNoBookmarkMessage =
    "원본 위치가 연결되지 않았어요. 이전에 추가한 원본 파일을 "
    "한 번 선택해주세요. 저장된 첨부파일은 바뀌지 않아요.";
constexpr const char* kUnusableBookmarkMessage =
    "연결된 원본을 찾을 수 없어요. 같은 원본 파일을 다시 선택해주세요.";

void put(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct SourceReveal : ::testing::Test {
  // The file is written first because store takes a bookmark of it.
  SourceReveal() {
    put(source, "plain attachment");
    store("F", source);
  }

  // An ordinary file card holding `source`'s bytes, with a bookmark of it.
  void store(const std::string& id, const std::optional<fs::path>& bookmarked) {
    // The attachment's bytes are the same whatever the bookmarked file holds. The reconnection
    // tests depend on them, since a picked file is accepted only when it matches.
    const std::string bytes = "plain attachment";
    std::optional<Bytes> bookmark;
    if (bookmarked)
      bookmark = AttachmentSource::bookmark(*bookmarked);
    p.cards().upsertUnprotected(
        {{"id", id}, {"type", "file"}, {"title", "파일"}, {"value", "보고서.pdf"}},
        SecretBytes::fromString(bytes),
        bookmark ? std::optional<CardStore::ByteSpan>(*bookmark) : std::nullopt);
  }

  // Looks at the newest sheet alone and gives null when it is of another kind or already closed,
  // so the same call can assert that a panel is open or that none is.
  std::shared_ptr<test::FakeSheet> openPanel() {
    auto& begun = p.fakes.sheets.begun;
    if (begun.empty() || begun.back()->kind != test::FakeSheet::Kind::openPanel ||
        !begun.back()->isOpen())
      return nullptr;
    return begun.back();
  }

  // The expectation does not stop the test, so a missing answer yields a static empty one: the
  // reference stays valid and the caller's comparison fails without a crash.
  const test::Answer& only(test::Answers& answers) {
    EXPECT_EQ(answers.count(), 1u);
    static const test::Answer none;
    return answers.count() ? answers.all().back() : none;
  }

  test::ProtectedApp p;
  test::TempDir dir;
  fs::path source = dir / "원본.pdf";
};

TEST_F(SourceReveal, ShowsTheBookmarkedFileAndRefusesWhatIsNoFileCard) {
  // Kept for a byte comparison after the reveal: a bookmark that is still fresh must not be stored
  // again.
  const auto before = p.cards().sourceBookmark("F");
  EXPECT_EQ(only(p.send("revealSourceFile", {{"id", "F"}})).result, Json(true));
  ASSERT_EQ(p.fakes.workspace.revealed.size(), 1u);
  EXPECT_EQ(p.fakes.workspace.revealed[0], fs::canonical(source));
  const auto after = p.cards().sourceBookmark("F");
  ASSERT_TRUE(before && after);
  EXPECT_TRUE(std::ranges::equal(before->span(), after->span())) << "nothing stored";

  // A text card, an unknown id, an id that is a number and a missing id must all end in the same
  // message, without a password dialog.
  p.cards().upsertUnprotected({{"id", "M"}, {"type", "text"}, {"title", "메모"}, {"value", "v"}});
  for (const Json& payload :
       {Json{{"id", "M"}}, Json{{"id", "nope"}}, Json{{"id", 1}}, Json::object()})
    EXPECT_EQ(only(p.send("revealSourceFile", payload)).error, kFileCardNotFound) << payload;
  EXPECT_EQ(p.dialogs(), 0);

  // Asked while another application is in front: nothing is shown, no panel.
  p.fakes.application.active = false;
  EXPECT_EQ(only(p.send("revealSourceFile", {{"id", "F"}})).error, kOpenFromOpenWindow);
  EXPECT_EQ(p.fakes.workspace.revealed.size(), 1u);
  EXPECT_EQ(openPanel(), nullptr);

  // No file manager and nothing that opens folders: the reveal says so.
  p.fakes.application.active = true;
  p.fakes.workspace.revealShown = false;
  EXPECT_EQ(only(p.send("revealSourceFile", {{"id", "F"}})).error, kRevealFailed);
  // The fake records the attempt even when it reports failure, hence 2 here although only the
  // first reveal was shown.
  EXPECT_EQ(p.fakes.workspace.revealed.size(), 2u);
}

TEST_F(SourceReveal, AStaleBookmarkIsRenewedBeforeTheReveal) {
  put(source, "changed since");
  // The file was rewritten where it lay, so the bookmark still finds it but is stale. Its bytes no
  // longer match the attachment and the renewal goes ahead all the same; only a file picked in the
  // panel is compared.
  EXPECT_TRUE(AttachmentSource::resolve(p.cards().sourceBookmark("F")->span()).stale);
  EXPECT_EQ(only(p.send("revealSourceFile", {{"id", "F"}})).result, Json(true));
  EXPECT_EQ(p.fakes.workspace.revealed.size(), 1u);
  EXPECT_FALSE(AttachmentSource::resolve(p.cards().sourceBookmark("F")->span()).stale);
}

TEST_F(SourceReveal, WithoutAUsableBookmarkThePanelAsksForTheFile) {
  store("N", std::nullopt);
  put(dir / "gone", "x");
  store("D", dir / "gone");
  fs::remove(dir / "gone");
  put(dir / "folder", "x");
  store("R", dir / "folder");
  fs::remove(dir / "folder");
  // The path exists again but now as a folder, which must count as unusable in the same way as the
  // missing file of card "D".
  fs::create_directory(dir / "folder");

  const struct {
    const char* id;
    const char* message;
  } cases[] = {
      {"N", kNoBookmarkMessage}, {"D", kUnusableBookmarkMessage}, {"R", kUnusableBookmarkMessage}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto& answers = p.send("revealSourceFile", {{"id", c.id}});
    const auto panel = openPanel();
    ASSERT_NE(panel, nullptr);
    // The request stays unanswered as long as the panel is open. Cancelling then answers false,
    // which is a result and not an error.
    EXPECT_EQ(answers.count(), 0u);
    EXPECT_EQ(panel->openOptions.title, "원본 파일 위치 연결");
    EXPECT_EQ(panel->openOptions.prompt, "연결하고 폴더 열기");
    EXPECT_EQ(panel->openOptions.message, c.message);
    EXPECT_FALSE(panel->openOptions.chooseFolders);
    EXPECT_FALSE(panel->openOptions.multiple);
    panel->answer(sheet_response::cancel, {});
    p.settle();
    EXPECT_EQ(only(answers).result, Json(false));
  }
  EXPECT_TRUE(p.fakes.workspace.revealed.empty());
}

TEST_F(SourceReveal, AProtectedCardsRenewalMovesItsLeaseAndClosesItsEditors) {
  put(dir / "secret.pdf", "%PDF");
  const Bytes bookmark = AttachmentSource::bookmark(dir / "secret.pdf");
  p.cards().protectedCards().protectCard(
      {{"id", "P"}, {"type", "file"}, {"title", "제목 P"}, {"value", "s.pdf"}},
      CardStore::ByteSpan(asBytes("%PDF")), test::protectionKey(), CardStore::ByteSpan(bookmark));
  // Changing the file after its bookmark was taken makes the bookmark stale, so the request has to
  // store a new one in the protected card.
  put(dir / "secret.pdf", "%PDF changed");

  auto& answers = p.send("revealSourceFile", {{"id", "P"}});
  EXPECT_TRUE(p.dialogOpen());
  p.authenticate();
  EXPECT_EQ(only(answers).result, Json(true)) << only(answers).error.value_or("");
  const auto lease = p.app->readAccess().readSessions().stored("P");
  ASSERT_NE(lease, nullptr);
  // Storing the renewed bookmark gives the card a new revision. The lease has to move along with
  // it, or the next read would need the password again.
  EXPECT_EQ(lease->revision, p.cards().protectedCards().protectedRevision("P"));
  EXPECT_TRUE(p.app->readAccess().validReadSession(*lease));
  // The bookmark of a protected card is read with the lease's key.
  EXPECT_FALSE(
      AttachmentSource::resolve(p.cards().sourceBookmark("P", lease->key.get())->span()).stale);

  // An editor opened at the revision before the renewal is closed by it.
  const std::string before = *p.cards().protectedCards().protectedRevision("P");
  // A second change makes the renewed bookmark stale again, so the next request moves the revision
  // once more, this time with an editor open.
  put(dir / "secret.pdf", "%PDF changed again");
  auto editor = std::make_shared<ProtectedEditSession>("P", before, test::protectionKey(),
                                                       p.app->protection().state().accessGate);
  p.app->protection().protectedEditors()["editor"] = {"P", before, 0, editor};
  p.send("revealSourceFile", {{"id", "P"}});
  EXPECT_EQ(p.dialogs(), 1) << "the lease is reused";
  // Asked about the very revision it was opened at, the session is still invalid, so it was really
  // closed and does not merely fail a revision comparison.
  EXPECT_FALSE(editor->isValid(before, true, true));
}

} // namespace
} // namespace zindle::source_reveal_test

namespace zindle::source_reveal_test {
namespace {

constexpr const char* kDifferent =
    "저장된 첨부파일과 내용이 달라요. 같은 원본 파일을 선택해주세요.";
constexpr const char* kTooLarge = "20MB 이하의 원본 파일을 선택해주세요.";

// The reconnection panel of a card without a bookmark, answered with `picked`.
struct Reconnection : SourceReveal {
  // Sends the request, runs meanwhile while the panel is open, then answers with the picked file.
  // If no panel opened, the answers are returned as they are and the caller's check fails too.
  test::Answers& pick(const std::string& id, const fs::path& picked,
                      const std::function<void()>& meanwhile = nullptr) {
    auto& answers = p.send("revealSourceFile", {{"id", id}});
    const auto panel = openPanel();
    EXPECT_NE(panel, nullptr);
    if (!panel)
      return answers;
    if (meanwhile)
      meanwhile();
    panel->answer(sheet_response::ok, {picked});
    p.settle();
    return answers;
  }
};

TEST_F(Reconnection, OnlyTheSameBytesAreConnected) {
  store("N", std::nullopt);
  put(dir / "copy.pdf", "plain attachment");
  // Same length as the attachment, 16 bytes, and different only in the last one, so comparing
  // sizes would not be enough.
  put(dir / "off.pdf", "plain attachmenT");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

  const struct {
    const char* name;
    fs::path picked;
    const char* error;
  } refused[] = {{"one byte off", dir / "off.pdf", kDifferent},
                 {"a pipe, which has no size", dir / "pipe", kTooLarge}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(only(pick("N", c.picked)).error, c.error);
    // With nothing stored the card still has no bookmark, which is why the next pick gets a panel
    // again.
    EXPECT_FALSE(p.cards().sourceBookmark("N").has_value()) << "nothing stored";
  }
  EXPECT_TRUE(p.fakes.workspace.revealed.empty());

  // A byte-identical copy anywhere is the source from now on.
  EXPECT_EQ(only(pick("N", dir / "copy.pdf")).result, Json(true));
  ASSERT_EQ(p.fakes.workspace.revealed.size(), 1u);
  // Right after the pick the chosen path is shown as given; the next request goes through the
  // stored bookmark and shows the canonical path without a panel.
  EXPECT_EQ(p.fakes.workspace.revealed[0], dir / "copy.pdf");
  EXPECT_EQ(only(p.send("revealSourceFile", {{"id", "N"}})).result, Json(true));
  EXPECT_EQ(p.fakes.workspace.revealed.back(), fs::canonical(dir / "copy.pdf"));
}

TEST_F(Reconnection, TheSizeLimitIsCheckedBeforeReading) {
  // Exactly the limit of 20,000,000 bytes. The card holds the same data as exact.bin, so that file
  // passes both the size check and the comparison, while over.bin has one byte more.
  std::string big(20'000'000, 'z');
  p.cards().upsertUnprotected(
      {{"id", "B"}, {"type", "file"}, {"title", "큰 파일"}, {"value", "big.bin"}},
      SecretBytes::fromString(big));
  put(dir / "exact.bin", big);
  big.push_back('z');
  put(dir / "over.bin", big);
  big.clear();

  // Outlives the controller, which uses it until it is gone.
  static test::FaultyFileSystem counting;
  p.fakes.fileSystem = &counting;
  // The app is started again so that it works through the counting file system; card "B" is still
  // there afterwards.
  p.relaunch();
  int readsBefore = 0;
  // The count is taken once the panel is open, so reads the app made earlier do not blur the check
  // that picking the large file adds none.
  EXPECT_EQ(only(pick("B", dir / "over.bin", [&] { readsBefore = counting.calls("read"); })).error,
            kTooLarge);
  EXPECT_EQ(counting.calls("read"), readsBefore) << "the file over the limit is never read";
  EXPECT_EQ(only(pick("B", dir / "exact.bin")).result, Json(true));
}

TEST_F(Reconnection, AnAttachmentChangedWhileThePanelWasOpenIsNotConnected) {
  store("N", std::nullopt);
  put(dir / "old.pdf", "plain attachment");
  // The picked file matches the attachment as it was when the panel opened, but the card gets
  // other bytes before the answer. Connecting would tie the new attachment to a source it did not
  // come from.
  const auto& answer = only(pick("N", dir / "old.pdf", [&] {
    const std::string other = "another attachment";
    p.cards().upsertUnprotected(
        {{"id", "N"}, {"type", "file"}, {"title", "파일"}, {"value", "보고서.pdf"}},
        SecretBytes::fromString(other));
  }));
  EXPECT_EQ(answer.error, "첨부파일이 변경되어 원본 연결을 취소했어요. 다시 시도해주세요.");
  EXPECT_FALSE(p.cards().sourceBookmark("N").has_value());
}

TEST_F(Reconnection, ThePanelEndsAtTheTicketDeadline) {
  // Ordinary card: 120 seconds.
  store("N", std::nullopt);
  auto& ordinary = p.send("revealSourceFile", {{"id", "N"}});
  const auto first = openPanel();
  ASSERT_NE(first, nullptr);
  // 119 seconds leave the panel open; another 1.5 make 120.5 and pass the deadline. The request
  // then ends with false, as if it had been cancelled.
  p.fakes.scheduler.advance(Duration(119));
  p.settle();
  EXPECT_TRUE(first->isOpen());
  p.fakes.scheduler.advance(Duration(1.5));
  p.settle();
  EXPECT_FALSE(first->isOpen());
  EXPECT_EQ(only(ordinary).result, Json(false));

  // A protected card whose lease has 45 seconds left: 45 seconds.
  p.protect("P", "비밀.pdf", "file");
  p.send("revealProtectedCard", {{"id", "P"}});
  p.authenticate();
  // With 45 seconds left after 255, the lease lasts 300 in all. It ends sooner than the 120
  // seconds of an ordinary card would, so 44 seconds keep the panel open and 45.5 close it.
  p.fakes.scheduler.advance(Duration(255));
  p.settle();
  auto& leased = p.send("revealSourceFile", {{"id", "P"}});
  EXPECT_EQ(p.dialogs(), 1);
  const auto second = openPanel();
  ASSERT_NE(second, nullptr);
  p.fakes.scheduler.advance(Duration(44));
  p.settle();
  EXPECT_TRUE(second->isOpen());
  p.fakes.scheduler.advance(Duration(1.5));
  p.settle();
  EXPECT_FALSE(second->isOpen());
  EXPECT_EQ(only(leased).result, Json(false));
}

TEST_F(Reconnection, AProtectedCardsLeaseStaysValidAtItsNewRevision) {
  p.protect("P", "비밀.pdf", "file");
  put(dir / "secret.pdf", "%PDF");
  auto& answers = p.send("revealSourceFile", {{"id", "P"}});
  p.authenticate();
  // Read while the panel is still open, because storing the picked file's bookmark is what changes
  // the revision.
  const std::string before = *p.cards().protectedCards().protectedRevision("P");
  const auto panel = openPanel();
  ASSERT_NE(panel, nullptr);
  panel->answer(sheet_response::ok, {dir / "secret.pdf"});
  p.settle();
  EXPECT_EQ(only(answers).result, Json(true)) << only(answers).error.value_or("");
  const auto lease = p.app->readAccess().readSessions().stored("P");
  ASSERT_NE(lease, nullptr);
  EXPECT_NE(*p.cards().protectedCards().protectedRevision("P"), before);
  EXPECT_TRUE(p.app->readAccess().validReadSession(*lease));

  // Locking while the panel is open ends it with false.
  p.fakes.workspace.revealed.clear();
  // With the source gone its new bookmark can no longer be used, so the next request opens the
  // panel instead of revealing the file. The lease is still valid and no password is needed.
  fs::remove(dir / "secret.pdf");
  auto& locked = p.send("revealSourceFile", {{"id", "P"}});
  ASSERT_NE(openPanel(), nullptr);
  p.send("lockProtected");
  EXPECT_EQ(openPanel(), nullptr);
  EXPECT_EQ(only(locked).result, Json(false));
}

// A protected card that no longer opens under the request's lease ends the lease,
// as every other failed read does: before the reveal or the panel, and once the
// panel was answered.
TEST_F(Reconnection, AProtectedCardThatNoLongerOpensEndsItsLease) {
  put(dir / "secret.pdf", "%PDF");
  const auto removeEnvelope = [this](const std::string& id) {
    // The protected content lies in a file named after the card's revision. Deleting it makes the
    // card unreadable while its lease is still in force.
    const std::string reference = *p.cards().protectedCards().protectedRevision(id);
    fs::remove(p.fakes.folders.data / kStorageFolderName / (reference + ".protected"));
  };
  for (const bool panelOpen : {false, true}) {
    SCOPED_TRACE(panelOpen ? "while the panel was open" : "before the panel");
    const std::string id = panelOpen ? "Q" : "P";
    p.protect(id, "비밀.pdf", "file");
    p.send("revealProtectedCard", {{"id", id}});
    p.authenticate();
    // One lease in both rounds: the second round would count two if the first had not ended its
    // own.
    ASSERT_EQ(p.app->readAccess().readSessions().size(), 1u);
    const int dialogs = p.dialogs();
    if (!panelOpen)
      removeEnvelope(id);
    auto& answers = p.send("revealSourceFile", {{"id", id}});
    if (panelOpen) {
      const auto panel = openPanel();
      ASSERT_NE(panel, nullptr);
      // The card could still be read when the panel was opened, so here the failure appears only
      // while the answer is being handled.
      removeEnvelope(id);
      panel->answer(sheet_response::ok, {dir / "secret.pdf"});
      p.settle();
    }
    EXPECT_TRUE(only(answers).error);
    EXPECT_EQ(p.app->readAccess().readSessions().size(), 0u);
    EXPECT_EQ(p.dialogs(), dialogs) << "the lease was used, no password asked";
  }
}

} // namespace
} // namespace zindle::source_reveal_test
