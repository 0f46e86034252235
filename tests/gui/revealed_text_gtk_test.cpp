// Revealed text shown by the GTK widgets (the native card list, a protected card's
// window) leaves no copy behind in memory the program's own code gives back: every
// block freed while the widgets show, refresh, copy and save a revealed memo is
// searched for a marker text, and one that holds it counts when the program freed
// it, not GTK, its text layout, Pango or the accessibility bridge, which free theirs
// unwiped (wipe/freed_blocks.h). The heap is hooked, so this binary runs on its own.
#include "cardlist/native_cards_view.h"
#include "cardlist/native_cards_view_gtk.h"
#include "platform/linux/gtk_panel_window.h"
#include "platform/linux/gtk_sheets.h"
#include "platform/linux/media_decoder_linux.h"
#include "platform/linux/pango_text_measurer.h"
#include "support/fake_clock.h"
#include "support/gui_loop.h"
#include "support/manual_scheduler.h"
#include "windows/card_window.h"
#include "windows/card_window_gtk.h"
#include "windows/protected_copy_views_gtk.h"
#include "wipe/freed_blocks.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace zindle::revealed_text_gtk_test {
namespace {

using namespace std::chrono_literals;
using test::spinFor;
using test::spinUntil;
using test::wipe::markedBlocksFreedBy;
using test::wipe::markedText;

struct QuietDelegate : PanelWindowDelegate {
  void windowDidResize() override {}
  void windowDidMiniaturize() override {}
  void windowDidDeminiaturize() override {}
  bool windowShouldClose() override { return false; }
};

// Selects characters `from` to `to` of a text view's text and copies them as Ctrl+C
// would.
void copySelection(GtkWidget* textView, int from, int to) {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(textView));
  GtkTextIter start, end;
  gtk_text_buffer_get_iter_at_offset(buffer, &start, from);
  gtk_text_buffer_get_iter_at_offset(buffer, &end, to);
  gtk_text_buffer_select_range(buffer, &start, &end);
  g_signal_emit_by_name(textView, "copy-clipboard");
}

class RevealedTextGtkTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    test::wipe::freedByUs = test::wipe::freedByTheProgram;
  }
  void SetUp() override {
    if (!test::wipe::heapWatched())
      GTEST_SKIP() << "the heap is searched only under AddressSanitizer";
  }
  // What the test itself kept of the revealed text goes wiped.
  void TearDown() override {
    for (std::string& text : kept)
      wipeString(text);
  }

  std::vector<std::string> kept;
};

// Shown for a lease that counts down (a render every second), part of it copied
// through the list, then masked when the lease ends.
TEST_F(RevealedTextGtkTest, TheNativeListLeavesNoUnwipedCopy) {
  QuietDelegate delegate;
  PangoTextMeasurer measurer;
  NativeCardsView view{measurer};
  GtkPanelWindow panel(delegate, nullptr, nullptr, "Zindle", Size{420, 640});
  GtkNativeCardsSurface surface(panel, view, measurer.family());
  view.onAction = [this](const NativeCardAction& action) {
    if (action.kind == NativeCardAction::Kind::copySelection)
      kept.push_back(action.text);
  };
  surface.setFrame({0, 0, 420, 640});
  surface.setHidden(false);
  panel.makeKeyAndOrderFront();
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(surface.root()); }));

  const Json cards =
      Json::array({{{"id", "A"}, {"type", "text"}, {"title", "보호 메모"}, {"protected", true}}});
  std::map<std::string, NativeCardRead> reads{{"A", {"비밀 " + markedText(3'000), 59, false}}};
  const auto show = [&](const std::map<std::string, NativeCardRead>& shown) {
    view.update(cards, shown, {}, false, 14, 10, true, NativeCardsView::kDefaultEmptyMessage);
    surface.render();
    spinFor(30ms);
  };
  EXPECT_EQ(markedBlocksFreedBy([&] {
              for (int second = 59; second > 54; --second) {
                reads["A"].remainingSeconds = second;
                show(reads);
              }
              copySelection(surface.rowPart("A", NativeCardPart::body), 3, 60);
              show({});
            }),
            0);
  ASSERT_EQ(kept.size(), 1u) << "the selection was copied through the list";
  EXPECT_EQ(kept[0], reads["A"].value.substr(7, 57));
  wipeString(reads["A"].value);
}

// A protected editor: its text copied through the window's callback, changed and
// saved, and the window closed.
TEST_F(RevealedTextGtkTest, AProtectedCardWindowLeavesNoUnwipedCopy) {
  test::FakeClock clock;
  test::ManualScheduler scheduler{clock};
  GtkCardWindowViews views{nullptr};
  MediaDecoderLinux decoder;
  GtkSheets sheets{nullptr};
  const CardWindowServices services{scheduler, clock, views, decoder, sheets};
  std::optional<Json> saved;

  NativeCardWindow::Options options;
  options.card = {{"id", "P"},
                  {"type", "text"},
                  {"title", "보호 메모"},
                  {"value", markedText(1'500)},
                  {"protected", true}};
  options.editing = true;
  options.actions.copySelection = [this](const std::string& text) {
    kept.push_back(text);
    return true;
  };
  options.actions.save = [&](Json card, std::optional<SecretBytes>,
                             NativeCardWindow::SaveCompletion completion) {
    saved = std::move(card);
    completion(std::nullopt);
  };
  const std::string changed = "바뀐 비밀 " + markedText(1'800);
  EXPECT_EQ(markedBlocksFreedBy([&] {
              const auto window = NativeCardWindow::make(services, std::move(options));
              auto& gtkView = dynamic_cast<GtkCardWindowView&>(window->view());
              window->showWindow();
              spinUntil([&] { return gtk_widget_get_mapped(gtkView.window()); });
              copySelection(gtkView.memoView(), 0, 100);
              ProtectedCopyTextView::setText(gtkView.memoView(), changed);
              spinFor(30ms);
              window->saveChanges();
              spinUntil([&] { return window->cleared(); }, 5s);
              spinFor(30ms);
            }),
            0);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->at("value"), changed);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], markedText(1'500).substr(0, 100));
  wipeJson(*saved);
}

} // namespace
} // namespace zindle::revealed_text_gtk_test
