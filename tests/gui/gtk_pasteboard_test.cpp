// The pasteboard over the real GTK clipboard: a copied card can be read back by any
// clipboard reader, and the change count grows once for our own copy and once for
// each copy made by someone else.
#include "app/app_delegate.h"
#include "platform/linux/gtk_pasteboard.h"
#include "support/app_harness.h"
#include "support/gui_loop.h"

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
  settle();
  EXPECT_EQ(board.changeCount(), before + 2);
  EXPECT_EQ(clipboardText(), "elsewhere");

  // Copying again takes it back.
  h.app->handleCommand("copy", {{"text", "두 번째"}}, answers.handler());
  EXPECT_EQ(answers.all().back().result, true);
  EXPECT_EQ(clipboardText(), "두 번째");
  settle();
  EXPECT_EQ(board.changeCount(), before + 3);
}

} // namespace
} // namespace zindle
