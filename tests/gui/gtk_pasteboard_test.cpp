// The pasteboard over the real GTK clipboard: a copied card can be read back by any
// clipboard reader, and the change count grows once for our own copy and once for
// each copy made by someone else. A protected copy, read by a second X client,
// carries the password-manager hint and the two markers, and withdrawing it never
// touches what another client copied since. Automatic capture reads what a second
// X client copies: a plain copy once, never what is marked secret or our own.
#include "app/app_delegate.h"
#include "cards/cards_controller.h"
#include "companions/companions_controller.h"
#include "platform/linux/gtk_pasteboard.h"
#include "protection/read_access.h"
#include "support/app_harness.h"
#include "support/clipboard_peer.h"
#include "support/gui_loop.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>

namespace zindle::gtk_pasteboard_test {
namespace {

using namespace std::chrono_literals;
using test::ForeignOwner;
using test::peerRead;

class GtkPasteboardTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  // Lets the display deliver what is pending (the clipboard's owner changes).
  static void settle() { test::spinFor(300ms); }

  static std::optional<std::string> clipboardText() {
    GCharPtr text(gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)));
    if (!text)
      return std::nullopt;
    return std::string(text.get());
  }
};

TEST_F(GtkPasteboardTest, ACopiedCardIsOnTheClipboard) {
  GtkPasteboard board;
  test::AppHarness h([&](test::FakePlatform& fakes) { fakes.pasteboard = &board; });
  const std::string memo = "우유\n계란 😀 — done";
  h.cards().upsertUnprotected(
      {{"id", "A"}, {"type", "text"}, {"title", "장보기"}, {"value", memo}});

  const long before = board.changeCount();
  test::Answers answers;
  h.app->handleCommand("copyCard", {{"id", "A"}}, answers.handler());
  EXPECT_EQ(answers.only().result, true);
  EXPECT_EQ(clipboardText(), memo);

  settle();
  EXPECT_EQ(board.changeCount(), before + 1) << "our own copy counts once";

  // Another owner takes the clipboard: that is a change, and our text is gone.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "elsewhere", -1);
  EXPECT_EQ(board.changeCount(), before + 2) << "counted when GTK let our content go";
  settle();
  EXPECT_EQ(board.changeCount(), before + 2) << "and not again for its owner-change";
  EXPECT_EQ(clipboardText(), "elsewhere");

  // Copying again takes it back.
  h.app->handleCommand("copy", {{"text", "두 번째"}}, answers.handler());
  EXPECT_EQ(answers.all().back().result, true);
  EXPECT_EQ(clipboardText(), "두 번째");
  settle();
  EXPECT_EQ(board.changeCount(), before + 3);
}

TEST_F(GtkPasteboardTest, AProtectedCopyIsConcealedAndWithdrawnOnlyWhileOurs) {
  GtkPasteboard board;
  test::AppHarness h([&](test::FakePlatform& fakes) { fakes.pasteboard = &board; });
  const std::string secret = "비밀 😀 값";

  ASSERT_TRUE(h.app->readAccess().copyProtected(secret, std::nullopt, 30));
  const Json offered = peerRead();
  ASSERT_TRUE(offered.is_object()) << "the peer did not answer";
  EXPECT_EQ(offered["text"], secret);
  EXPECT_EQ(offered["hint"], "secret");
  EXPECT_EQ(offered["concealed"], 0);
  EXPECT_EQ(offered["transient"], 0);
  for (const char* target : {"UTF8_STRING", "x-kde-passwordManagerHint",
                             "org.nspasteboard.ConcealedType", "org.nspasteboard.TransientType"})
    EXPECT_NE(std::find(offered["targets"].begin(), offered["targets"].end(), target),
              offered["targets"].end())
        << target;

  h.app->readAccess().clearProtectedClipboard();
  const Json cleared = peerRead();
  EXPECT_EQ(cleared["text"], nullptr);
  EXPECT_EQ(cleared["targets"], Json::array());

  // A plain copy after a protected one carries no marks.
  ASSERT_TRUE(board.writeString("평문"));
  const Json plain = peerRead();
  EXPECT_EQ(plain["text"], "평문");
  EXPECT_EQ(plain["hint"], nullptr);
  EXPECT_EQ(plain["concealed"], nullptr);

  // Another client copies before the protected copy is withdrawn.
  ASSERT_TRUE(h.app->readAccess().copyProtected(secret, std::nullopt, 30));
  settle();
  const long ours = board.changeCount();
  {
    ForeignOwner other("다른 앱");
    ASSERT_TRUE(other.owned());
    ASSERT_TRUE(test::spinUntil([&] { return board.changeCount() == ours + 1; }))
        << "the other client's copy is a change";
    h.app->readAccess().clearProtectedClipboard();
    board.clearContents();
    settle();
    EXPECT_EQ(peerRead()["text"], "다른 앱");
    EXPECT_EQ(clipboardText(), "다른 앱");
  }
}

TEST_F(GtkPasteboardTest, ClearingWithdrawsOnlyOurOwnContent) {
  GtkPasteboard board;
  ASSERT_TRUE(board.writeConcealedString("비밀"));
  settle();
  const long ours = board.changeCount();
  ForeignOwner other("다른 앱");
  ASSERT_TRUE(other.owned());
  // Before this process has heard that the clipboard changed hands.
  board.clearContents();
  settle();
  EXPECT_EQ(peerRead()["text"], "다른 앱");
  EXPECT_EQ(board.changeCount(), ours + 1);
}

// A controller over the real clipboard with automatic capture on.
class Capturing {
public:
  Capturing() : h([&](test::FakePlatform& fakes) { fakes.pasteboard = &board; }) {
    test::Answers answers;
    h.app->handleCommand("clipboardHistory", {{"action", "setEnabled"}, {"enabled", true}},
                         answers.handler());
    EXPECT_EQ(answers.only().error, std::nullopt);
  }

  // One poll, and its read of the clipboard to the end.
  void poll() {
    h.app->companionsController().pollClipboardCapture();
    EXPECT_TRUE(test::spinUntil(
        [&] { return !h.app->companionsController().state().clipboardReadPending; }));
  }
  // Waits until the change count moves past `before`.
  bool changedSince(long before) {
    return test::spinUntil([&] { return board.changeCount() != before; });
  }
  Json clips() const {
    Json texts = Json::array();
    for (const Json& clip : h.app->state()["privateContent"].value("clips", Json::array()))
      texts.push_back(clip["text"]);
    return texts;
  }
  // The "clipboard" command's answer: the text, or the error text.
  std::string clipboard() {
    test::Answers answers;
    h.app->handleCommand("clipboard", Json::object(), answers.handler());
    EXPECT_TRUE(test::spinUntil([&] { return answers.count() == 1; }));
    const test::Answer answer = answers.only();
    return answer.error ? *answer.error : answer.result.value_or(Json("")).get<std::string>();
  }

  GtkPasteboard board;
  test::AppHarness h;
};

constexpr const char* kPrivate =
    "보호되거나 비공개로 표시된 내용은 클립보드 목록에 저장할 수 없어요.";

TEST_F(GtkPasteboardTest, AnotherClientsPlainCopyIsCapturedOnceAndMarkedOnesNever) {
  Capturing c;
  settle();
  long before = c.board.changeCount();
  {
    ForeignOwner plain("다른 앱의 글 😀");
    ASSERT_TRUE(plain.owned());
    ASSERT_TRUE(c.changedSince(before));
    c.poll();
    EXPECT_EQ(c.clips(), Json::array({"다른 앱의 글 😀"}));
    c.poll();
    c.poll();
    EXPECT_EQ(c.h.app->state()["privateContent"]["clipboardRevision"], 2) << "captured once";
    before = c.board.changeCount();
  }

  struct Case {
    const char* name;
    std::vector<std::string> targets;
    const char* byHand; // what "clipboard" answers
  };
  const Case cases[] = {
      {"password manager's secret", {"x-kde-passwordManagerHint=secret"}, kPrivate},
      {"concealed", {"org.nspasteboard.ConcealedType="}, kPrivate},
      {"transient", {"org.nspasteboard.TransientType="}, kPrivate},
      {"auto-generated", {"org.nspasteboard.AutoGeneratedType="}, "표시된 글"},
  };
  // Each owner's end is counted before the next one comes.
  ASSERT_TRUE(c.changedSince(before));
  for (const Case& mark : cases) {
    SCOPED_TRACE(mark.name);
    before = c.board.changeCount();
    {
      ForeignOwner owner("표시된 글", mark.targets);
      ASSERT_TRUE(owner.owned());
      ASSERT_TRUE(c.changedSince(before));
      c.poll();
      EXPECT_EQ(c.clips(), Json::array({"다른 앱의 글 😀"}));
      EXPECT_EQ(c.clipboard(), mark.byHand);
      before = c.board.changeCount();
    }
    ASSERT_TRUE(c.changedSince(before));
  }

  // An image alone, then nobody: the owner ends and the clipboard is empty.
  before = c.board.changeCount();
  {
    ForeignOwner image("-", {"image/png=\x89PNG"});
    ASSERT_TRUE(image.owned());
    ASSERT_TRUE(c.changedSince(before));
    EXPECT_EQ(c.clipboard(),
              "텍스트만 가져올 수 있어요. 이미지나 파일 대신 텍스트를 복사해주세요.");
    before = c.board.changeCount();
  }
  ASSERT_TRUE(c.changedSince(before));
  EXPECT_EQ(c.clipboard(), "클립보드가 비어 있어요. 텍스트를 복사한 뒤 다시 눌러주세요.");
  c.poll();
  EXPECT_EQ(c.clips(), Json::array({"다른 앱의 글 😀"}));
}

TEST_F(GtkPasteboardTest, OurOwnCopiesAreReadElsewhereButNeverCaptured) {
  Capturing c;
  settle();
  const long before = c.board.changeCount();
  test::Answers answers;
  c.h.app->handleCommand("copy", {{"text", "우리가 복사한 글"}}, answers.handler());
  EXPECT_EQ(answers.only().result, true);
  EXPECT_EQ(peerRead()["text"], "우리가 복사한 글");
  settle();
  EXPECT_EQ(c.board.changeCount(), before + 1) << "one change for our copy";
  c.poll();
  EXPECT_EQ(c.clips(), Json::array());

  ASSERT_TRUE(c.h.app->readAccess().copyProtected("비밀 글", std::nullopt, 30));
  settle();
  c.poll();
  EXPECT_EQ(c.clips(), Json::array());
  EXPECT_EQ(c.clipboard(), kPrivate);
}

} // namespace
} // namespace zindle::gtk_pasteboard_test
