// The pasteboard over the real GTK clipboard: a copied card can be read back by any
// clipboard reader, and the change count grows once for our own copy and once for
// each copy made by someone else. A protected copy, read by a second X client,
// carries the password-manager hint and the two markers, and withdrawing it never
// touches what another client copied since.
#include "app/app_delegate.h"
#include "platform/linux/gtk_pasteboard.h"
#include "support/app_harness.h"
#include "support/gui_loop.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>

namespace zindle {
namespace {

using namespace std::chrono_literals;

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

// What the CLIPBOARD offers, as a second X client reads it. Our side must keep
// turning its loop meanwhile to answer.
Json peerRead() {
  const char* argv[] = {ZINDLE_CLIPBOARD_PEER, "read", nullptr};
  GErrorOut error;
  GObjectPtr<GSubprocess> peer(
      g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, error.receive()));
  if (!peer)
    return nullptr;
  struct Result {
    bool done = false;
    GCharPtr out;
  } result;
  g_subprocess_communicate_utf8_async(
      peer.get(), nullptr, nullptr,
      [](GObject* source, GAsyncResult* async, gpointer data) {
        auto* r = static_cast<Result*>(data);
        gchar* out = nullptr;
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), async, &out, nullptr, nullptr);
        r->out.reset(out);
        r->done = true;
      },
      &result);
  if (!test::spinUntil([&] { return result.done; }) || !result.out)
    return nullptr;
  return parseJson(result.out.get());
}

// A second X client holding a copy of its own until this goes.
class ForeignOwner {
public:
  explicit ForeignOwner(const char* text) {
    const char* argv[] = {ZINDLE_CLIPBOARD_PEER, "own", text, nullptr};
    GErrorOut error;
    peer_.reset(g_subprocess_newv(argv,
                                  static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                                G_SUBPROCESS_FLAGS_STDOUT_PIPE),
                                  error.receive()));
    if (!peer_)
      return;
    // Taking the clipboard needs nothing of us, so the line can be waited for.
    GObjectPtr<GDataInputStream> lines(
        g_data_input_stream_new(g_subprocess_get_stdout_pipe(peer_.get())));
    GCharPtr line(g_data_input_stream_read_line(lines.get(), nullptr, nullptr, nullptr));
    owned_ = line && std::string(line.get()) == "owned";
  }
  ~ForeignOwner() {
    if (!peer_)
      return;
    g_output_stream_close(g_subprocess_get_stdin_pipe(peer_.get()), nullptr, nullptr);
    g_subprocess_wait(peer_.get(), nullptr, nullptr);
  }
  bool owned() const { return owned_; }

private:
  GObjectPtr<GSubprocess> peer_;
  bool owned_ = false;
};

TEST_F(GtkPasteboardTest, AProtectedCopyIsConcealedAndWithdrawnOnlyWhileOurs) {
  GtkPasteboard board;
  test::AppHarness h([&](test::FakePlatform& fakes) { fakes.pasteboard = &board; });
  const std::string secret = "비밀 😀 값";

  ASSERT_TRUE(h.app->copyProtected(secret, std::nullopt, 30));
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

  h.app->clearProtectedClipboard();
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
  ASSERT_TRUE(h.app->copyProtected(secret, std::nullopt, 30));
  settle();
  const long ours = board.changeCount();
  {
    ForeignOwner other("다른 앱");
    ASSERT_TRUE(other.owned());
    ASSERT_TRUE(test::spinUntil([&] { return board.changeCount() == ours + 1; }))
        << "the other client's copy is a change";
    h.app->clearProtectedClipboard();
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

} // namespace
} // namespace zindle
