// Card windows on a real display: protected copies reach only the window's callback
// (Ctrl+C typed through the X test extension, the clipboards read by a second X
// client), a drag of protected text carries nothing, Cut follows the editability
// and the callback's answer, the PDF view does the same, a window closed from its
// own signal goes on a later turn, screenshots of a PDF and an image viewer; editors
// name themselves, label their title field and save on Ctrl+S, and take the focus
// back from their chooser.
#include "platform/linux/glib_ptr.h"
#include "platform/linux/gtk_sheets.h"
#include "platform/linux/media_decoder_linux.h"
#include "support/fake_clock.h"
#include "support/gui_loop.h"
#include "support/manual_scheduler.h"
#include "support/media_fixtures.h"
#include "support/screenshots_gtk.h"
#include "windows/card_window.h"
#include "windows/card_window_gtk.h"
#include "windows/card_window_registry.h"
#include "windows/protected_copy_views_gtk.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <unistd.h>

// Xlib's macros (None, Bool, ...) must come after the test framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace zindle::card_window_gtk_test {
namespace {

using namespace std::chrono_literals;
using test::spinFor;
using test::spinUntil;

// Drives real card windows with fake keys and pointer drags, then compares what the copy callback
// received with what another program could read. open() builds a window whose callback appends to
// `copied` and returns `answer`; show() maps it and gives it the focus, which must come before any
// typed key. otherClientReads asks for a selection over its own connection while the main loop
// runs to serve it. SetUp puts this sentinel on the clipboard, so finding it afterwards shows that
// a protected copy did not replace it.
constexpr const char* kSentinel = "sentinel before the copy";
// What the new-card form opens with.
const Json kBlankCard = {{"id", "N"}, {"type", "text"}, {"title", ""}, {"value", ""}};

// A second X client: what it gets when it asks for `selection` as UTF-8 text.
std::optional<std::string> otherClientReads(const char* selection) {
  // A connection of its own makes the request pass through the X server, as one from another
  // program would.
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return std::nullopt;
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom name = XInternAtom(display, selection, False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom property = XInternAtom(display, "ZINDLE_TEST_READ", False);
  std::optional<std::string> text;
  // With no owner the result stays nullopt, just as when the owner refuses.
  if (XGetSelectionOwner(display, name) != 0) {
    XConvertSelection(display, name, utf8, property, window, CurrentTime);
    XFlush(display);
    bool answered = false;
    bool delivered = false;
    // The selection's owner is usually GTK in this same process, and it answers from the main
    // loop. Blocking in XNextEvent instead would wait for an answer that could never be sent.
    spinUntil(
        [&] {
          while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionNotify) {
              answered = true;
              // A property of 0 (None) in the reply means that the owner did not deliver the text.
              delivered = event.xselection.property != 0;
            }
          }
          return answered;
        },
        5s);
    if (delivered) {
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      // The length is counted in units of 4 bytes, hence the division. True deletes the property
      // once it has been read to its end.
      XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type,
                         &format, &count, &after, &data);
      if (data) {
        // `count` is in items of `format` bits; UTF-8 text comes in 8-bit items, so here it is a
        // number of bytes.
        text = std::string(reinterpret_cast<char*>(data), count);
        XFree(data);
      }
    }
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return text;
}

Display* xDisplay() {
  return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

// The key goes to whichever window has the X focus, so show() must have run before. The flush
// sends the events now; their effect is seen only once the main loop runs.
void typeKey(KeySym key) {
  Display* x = xDisplay();
  const KeyCode code = XKeysymToKeycode(x, key);
  XTestFakeKeyEvent(x, code, True, CurrentTime);
  XTestFakeKeyEvent(x, code, False, CurrentTime);
  XFlush(x);
}

// Control goes down first and comes up last, so the other key arrives with the modifier set.
// Leaving it down would turn later plain keys into shortcuts.
void typeControl(KeySym key) {
  Display* x = xDisplay();
  const KeyCode control = XKeysymToKeycode(x, XK_Control_L);
  const KeyCode code = XKeysymToKeycode(x, key);
  XTestFakeKeyEvent(x, control, True, CurrentTime);
  XTestFakeKeyEvent(x, code, True, CurrentTime);
  XTestFakeKeyEvent(x, code, False, CurrentTime);
  XTestFakeKeyEvent(x, control, False, CurrentTime);
  XFlush(x);
}

// Searches depth first, parent before children, and returns the first match or null. The result is
// borrowed from the widget tree. `match` is a plain function pointer, so a lambda passed here
// cannot capture anything.
GtkWidget* findWidget(GtkWidget* root, bool (*match)(GtkWidget*)) {
  if (match(root))
    return root;
  if (!GTK_IS_CONTAINER(root))
    return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* it = children; it && !found; it = it->next)
    found = findWidget(GTK_WIDGET(it->data), match);
  // Frees the list only; the widgets in it belong to their container.
  g_list_free(children);
  return found;
}

class CardWindowGtkTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  void SetUp() override {
    ASSERT_TRUE(GDK_IS_X11_DISPLAY(gdk_display_get_default()));
    // A length of -1 tells GTK to measure the text up to its terminating null.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), kSentinel, -1);
    // Text left in PRIMARY by an earlier test must not be taken for this test's selection.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_PRIMARY), "", -1);
  }

  void TearDown() override {
    // The windows are let go while the services they were built with still exist; the spin then
    // handles the events this leaves behind.
    opened.clear();
    spinFor(50ms);
  }

  // Returns a window that is not shown yet. `opened` holds a reference until TearDown, so it
  // outlives the test's own pointer. The callback reads `answer` when a copy happens, so a test
  // may change it after opening.
  std::shared_ptr<NativeCardWindow> open(Json card, bool editing = false,
                                         std::optional<SecretBytes> attachment = std::nullopt,
                                         bool isNew = false) {
    NativeCardWindow::Options options;
    options.card = std::move(card);
    options.editing = editing;
    options.isNew = isNew;
    options.attachment = std::move(attachment);
    options.actions.copySelection = [this](const std::string& text) {
      copied.push_back(text);
      return answer;
    };
    auto window = NativeCardWindow::make(services, std::move(options));
    opened.push_back(window);
    return window;
  }

  // Shows the window and waits until it has the keyboard focus.
  GtkCardWindowView& show(NativeCardWindow& window) {
    auto& view = dynamic_cast<GtkCardWindowView&>(window.view());
    window.showWindow();
    // X answers XSetInputFocus on a window that is not viewable with an error, so the mapping has
    // to be awaited first.
    EXPECT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(view.window()); }));
    // Without a window manager the focus is given by hand.
    XSetInputFocus(xDisplay(), GDK_WINDOW_XID(gtk_widget_get_window(view.window())), RevertToParent,
                   CurrentTime);
    // GTK learns of the focus from an event; until it has been handled, typed keys could miss the
    // window.
    EXPECT_TRUE(spinUntil([&] { return gtk_window_is_active(view.gtkWindow()); }));
    spinFor(50ms);
    return view;
  }

  // Selects the whole buffer and focuses the view, so that the next Ctrl+C acts on it. The view
  // must be in a window that show() has focused.
  void selectAll(GtkWidget* textView) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(textView));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gtk_text_buffer_select_range(buffer, &start, &end);
    gtk_widget_grab_focus(textView);
    spinFor(50ms);
  }

  // The order of these members matters: the scheduler is built on the clock, and the services on
  // the objects above them.
  test::FakeClock clock;
  test::ManualScheduler scheduler{clock};
  GtkCardWindowViews views{nullptr};
  MediaDecoderLinux decoder;
  GtkSheets sheets{nullptr};
  CardWindowServices services{scheduler, clock, views, decoder, sheets};
  std::vector<std::string> copied;
  bool answer = true;
  // Declared last, so that any windows left here are destroyed before the services.
  std::vector<std::shared_ptr<NativeCardWindow>> opened;
};

TEST_F(CardWindowGtkTest, AProtectedViewerCopiesOnlyThroughItsCallback) {
  const auto window = open({{"id", "A"},
                            {"type", "text"},
                            {"title", "비밀"},
                            {"value", "계좌 1234"},
                            {"protected", true}});
  GtkCardWindowView& view = show(*window);
  selectAll(view.memoView());
  // A refused request gives nullopt, which passes this check as well as other text does.
  EXPECT_NE(otherClientReads("PRIMARY"), "계좌 1234") << "the selection is not offered";

  typeControl(XK_c);
  ASSERT_TRUE(spinUntil([&] { return !copied.empty(); })) << "Ctrl+C reached the callback";
  EXPECT_EQ(copied, std::vector<std::string>{"계좌 1234"});
  // A wrong claim of the clipboard might come a little after the callback, so it gets time to show
  // before the sentinel is looked for.
  spinFor(100ms);
  EXPECT_EQ(otherClientReads("CLIPBOARD"), kSentinel);

  // The title is copy-controlled as well.
  selectAll(view.titleView());
  typeControl(XK_c);
  ASSERT_TRUE(spinUntil([&] { return copied.size() == 2; }));
  EXPECT_EQ(copied.back(), "비밀");
  EXPECT_NE(otherClientReads("PRIMARY"), "비밀");

  // Without the callback the view copies as any other.
  ProtectedCopyTextView::setProtectedCopy(view.memoView(), nullptr);
  // Selected anew because the earlier selection was made while the callback was still set.
  selectAll(view.memoView());
  typeControl(XK_c);
  // Asked repeatedly, since the view takes the clipboard only when the key event has been handled.
  EXPECT_TRUE(spinUntil([&] { return otherClientReads("CLIPBOARD") == "계좌 1234"; }));
  // Still the two copies from before: the removed callback was not asked.
  EXPECT_EQ(copied.size(), 2u);
  EXPECT_EQ(otherClientReads("PRIMARY"), "계좌 1234") << "and offers its selection again";
}

TEST_F(CardWindowGtkTest, ADragOfProtectedTextCarriesNothing) {
  const auto window = open({{"id", "A"},
                            {"type", "text"},
                            {"title", "t"},
                            {"value", "dragged secret"},
                            {"protected", true}});
  GtkCardWindowView& view = show(*window);
  GtkWindow* viewer = view.gtkWindow();
  // The viewer goes to the corner, away from the target window at x 800, so that the release lands
  // on the entry.
  gtk_window_move(viewer, 0, 0);

  GtkWidget* target = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* entry = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(target), entry);
  gtk_window_move(GTK_WINDOW(target), 800, 100);
  gtk_window_set_default_size(GTK_WINDOW(target), 300, 60);
  gtk_widget_show_all(target);
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(entry); }));

  const auto dragOnce = [&] {
    // Done for each drag, because the press and release of an earlier one may have changed the
    // selection.
    selectAll(view.memoView());
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view.memoView())),
                                   &start);
    // Three characters in, the press falls inside the selection. Outside it, the press would begin
    // a new selection rather than a drag.
    gtk_text_iter_forward_chars(&start, 3);
    GdkRectangle place;
    gtk_text_view_get_iter_location(GTK_TEXT_VIEW(view.memoView()), &start, &place);
    int x = 0, y = 0;
    // The location is in buffer coordinates, which ignore scrolling. It is turned into coordinates
    // of the text window here and into root coordinates by adding that window's origin below.
    gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(view.memoView()), GTK_TEXT_WINDOW_TEXT,
                                          place.x, place.y + place.height / 2, &x, &y);
    int originX = 0, originY = 0;
    gdk_window_get_origin(
        gtk_text_view_get_window(GTK_TEXT_VIEW(view.memoView()), GTK_TEXT_WINDOW_TEXT), &originX,
        &originY);
    int targetX = 0, targetY = 0;
    gdk_window_get_origin(gtk_widget_get_window(entry), &targetX, &targetY);
    Display* xd = xDisplay();
    XTestFakeMotionEvent(xd, -1, originX + x, originY + y, CurrentTime);
    XTestFakeButtonEvent(xd, 1, True, CurrentTime);
    XFlush(xd);
    spinFor(100ms);
    for (int step = 1; step <= 10; ++step) {
      // Moves evenly to a point 20 right and 15 down in the entry's window. From x 30 to a target
      // origin of 800 the distance is 800 + 20 - 30 = 790, so step 5 is at 30 + 395 = 425.
      XTestFakeMotionEvent(xd, -1, originX + x + (targetX + 20 - originX - x) * step / 10,
                           originY + y + (targetY + 15 - originY - y) * step / 10, CurrentTime);
      XFlush(xd);
      spinFor(30ms);
    }
    XTestFakeButtonEvent(xd, 1, False, CurrentTime);
    XFlush(xd);
    // The text is transferred after the release, so an entry read at once could be empty even when
    // the drag worked.
    spinFor(300ms);
  };

  dragOnce();
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "");
  EXPECT_TRUE(copied.empty());

  // The same drag from a view without the callback delivers the text: the drag
  // above did reach the entry.
  ProtectedCopyTextView::setProtectedCopy(view.memoView(), nullptr);
  dragOnce();
  EXPECT_TRUE(
      spinUntil([&] { return std::string(gtk_entry_get_text(GTK_ENTRY(entry))) != ""; }, 2s));
  // This window was made outside open(), so TearDown does not know of it.
  gtk_widget_destroy(target);
}

TEST_F(CardWindowGtkTest, CutNeedsAnEditableViewAndAYes) {
  struct Case {
    bool editable;
    bool answer;
    bool called;
    const char* left;
  };
  // The callback is asked only when the view is editable, and the text is removed only when it
  // then answers true.
  const Case cases[] = {
      {false, true, false, "abcdef"},
      {true, false, true, "abcdef"},
      {true, true, true, "af"},
  };
  for (const Case& c : cases) {
    GtkWidget* view = ProtectedCopyTextView::create();
    // Takes over the floating reference, as no container does so here. The view therefore stays
    // valid through gtk_widget_destroy until the unref at the end of the turn.
    g_object_ref_sink(view);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), c.editable);
    ProtectedCopyTextView::setText(view, "abcdef");
    std::vector<std::string> given;
    ProtectedCopyTextView::setProtectedCopy(view, [&](const std::string& text) {
      given.push_back(text);
      return c.answer;
    });
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter start, end;
    // Offsets lie between characters: 1 to 5 of "abcdef" covers "bcde", and cutting it leaves
    // "af".
    gtk_text_buffer_get_iter_at_offset(buffer, &start, 1);
    gtk_text_buffer_get_iter_at_offset(buffer, &end, 5);
    gtk_text_buffer_select_range(buffer, &start, &end);
    // Emitting the signal runs the cut without a shown window, focus or keys.
    g_signal_emit_by_name(view, "cut-clipboard");
    EXPECT_EQ(ProtectedCopyTextView::text(view), c.left);
    // Refusing the cut still hands the text to the callback once; a view that is not editable
    // hands it nothing.
    EXPECT_EQ(given, c.called ? std::vector<std::string>{"bcde"} : std::vector<std::string>{});
    gtk_widget_destroy(view);
    g_object_unref(view);
  }
}

TEST_F(CardWindowGtkTest, APdfViewerCopiesOnlyThroughItsCallback) {
  Json card = {{"id", "P"},
               {"type", "file"},
               {"title", "문서"},
               {"value", "report.pdf"},
               {"protected", true}};
  const test::Bytes pdf = test::makePdf("Hello PDF");
  const auto window = open(card, false, SecretBytes(pdf));
  GtkCardWindowView& view = show(*window);
  GtkWidget* pdfView = findWidget(view.window(), ProtectedCopyPDFView::isA);
  ASSERT_NE(pdfView, nullptr);
  // The view has a usable size only after layout, which the screenshot and the selection below
  // depend on.
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_allocated_height(pdfView) > 100; }));
  EXPECT_TRUE(test::screenshotShowsSomething(view.window(), "card-window-pdf.png"));

  ProtectedCopyPDFView::select(pdfView, 0, 0, 0, 595, 842);
  // Tests for a prefix: rfind from position 0 can match only at the start. Anything the PDF text
  // has after the words is allowed.
  ASSERT_EQ(ProtectedCopyPDFView::selectedText(pdfView).rfind("Hello PDF", 0), 0u)
      << ProtectedCopyPDFView::selectedText(pdfView);
  // Selecting by coordinates does not move the focus, and Ctrl+C goes to the focused widget.
  gtk_widget_grab_focus(pdfView);
  spinFor(50ms);
  typeControl(XK_c);
  ASSERT_TRUE(spinUntil([&] { return !copied.empty(); }));
  EXPECT_EQ(copied.front(), ProtectedCopyPDFView::selectedText(pdfView));
  spinFor(100ms);
  EXPECT_EQ(otherClientReads("CLIPBOARD"), kSentinel);
  EXPECT_NE(otherClientReads("PRIMARY"), copied.front()) << "the PDF view never claims PRIMARY";

  ProtectedCopyPDFView::setProtectedCopy(pdfView, nullptr);
  typeControl(XK_c);
  // `copied` still holds the text of the first copy, and this one has to put the same text on the
  // clipboard.
  EXPECT_TRUE(spinUntil([&] { return otherClientReads("CLIPBOARD") == copied.front(); }));

  // Clearing lets go of the document before the bytes are wiped.
  window->clear();
  // The view itself outlives clear(), so it can still be asked for its document.
  EXPECT_EQ(ProtectedCopyPDFView::document(pdfView), nullptr);
}

TEST_F(CardWindowGtkTest, AnImageViewerShowsTheImage) {
  Json card = {{"id", "I"}, {"type", "file"}, {"title", "사진"}, {"value", "photo.png"}};
  const auto window = open(card, false, SecretBytes(test::makeImage(640, 480, "png")));
  GtkCardWindowView& view = show(*window);
  // There is no condition to wait for here, so a fixed time is left for the image to be drawn
  // before the screenshot.
  spinFor(200ms);
  EXPECT_TRUE(test::screenshotShowsSomething(view.window(), "card-window-image.png"));
}

TEST_F(CardWindowGtkTest, AWindowClosedFromItsOwnSignalGoesOnALaterTurn) {
  // Both ways of closing run the callback from inside a GTK signal: the close button's click and
  // the window's delete event.
  for (const bool closeBox : {false, true}) {
    CardWindowRegistry registry;
    NativeCardWindow::Options options;
    options.card = {{"id", "A"}, {"type", "text"}, {"value", "v"}};
    bool closed = false;
    // Removing the registry's entry gives up its reference while the signal of a widget in that
    // window is still running. Destroying the window at that point would pull it from under the
    // running handler.
    options.actions.closed = [&] {
      closed = true;
      registry.removeValue("T");
    };
    auto made = NativeCardWindow::make(services, std::move(options));
    // Taken before the move: from then on the registry holds the reference, and this one only
    // observes the window's end.
    std::weak_ptr<NativeCardWindow> weak = made;
    registry.set("T", std::move(made));
    GtkCardWindowView& view = show(*registry.get("T"));
    GtkWidget* window = view.window();
    if (closeBox) {
      gtk_window_close(GTK_WINDOW(window)); // the delete event
    } else {
      GtkWidget* close = findWidget(window, [](GtkWidget* w) {
        return GTK_IS_BUTTON(w) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(w)), "닫기") == 0;
      });
      ASSERT_NE(close, nullptr);
      gtk_button_clicked(GTK_BUTTON(close));
    }
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    // Polled apart from `closed`, because the window is still alive when the callback runs and
    // goes only on a later turn of the loop.
    EXPECT_TRUE(spinUntil([&] { return weak.expired(); })) << "freed once the signal returned";
    EXPECT_TRUE(registry.empty());
  }
}

} // namespace
} // namespace zindle::card_window_gtk_test

namespace zindle::card_window_gtk_test {
namespace {

// The open file chooser among the toplevel windows, or null.
GtkWidget* openFileChooser() {
  // The list has to be freed but its windows are borrowed. The visibility test passes over a
  // chooser that is hidden but not yet destroyed.
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* it = toplevels; it && !found; it = it->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data)))
      found = GTK_WIDGET(it->data);
  g_list_free(toplevels);
  return found;
}

// The new-card form keeps its height to its content and its top edge in place; a
// picture chosen in the real chooser shows as a thumbnail.
TEST_F(CardWindowGtkTest, TheNewCardFormTakesAPictureFromTheChooser) {
  // The process id in the name keeps test runs at the same time from sharing the file.
  const std::filesystem::path picture =
      std::filesystem::path(g_get_tmp_dir()) / ("zindle-form-" + std::to_string(getpid()) + ".png");
  const test::Bytes png = test::makeImage(300, 200, "png");
  // The temporary stream closes at the end of this statement, so the whole picture is on disk
  // before the chooser looks for it.
  std::ofstream(picture, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));

  const auto window = open(kBlankCard, true, std::nullopt, true);
  GtkCardWindowView& view = show(*window);
  const auto height = [&] {
    int width = 0, h = 0;
    gtk_window_get_size(view.gtkWindow(), &width, &h);
    return h;
  };
  const auto top = [&] {
    int x = 0, y = 0;
    gtk_window_get_position(view.gtkWindow(), &x, &y);
    return y;
  };
  // The height is polled because GTK resizes the window on later turns. It goes from 348 to 310
  // with the other type and to 246 with the picture.
  EXPECT_TRUE(spinUntil([&] { return height() == 348; })) << height();
  // Noted once the first height has settled and compared after both changes, so a form that moved
  // while shrinking is noticed.
  const int topEdge = top();

  GtkWidget* picker = nullptr;
  // The picker is found by its name among the window's widgets.
  std::vector<GtkWidget*> pending = {view.window()};
  // Walks the tree with a stack of its own, taking the last widget added first, and stops at the
  // first one with the name.
  while (!pending.empty() && !picker) {
    GtkWidget* widget = pending.back();
    pending.pop_back();
    if (g_strcmp0(gtk_widget_get_name(widget), "native-card-type") == 0)
      picker = widget;
    else if (GTK_IS_CONTAINER(widget)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
      for (GList* it = children; it; it = it->next)
        pending.push_back(GTK_WIDGET(it->data));
      g_list_free(children);
    }
  }
  ASSERT_NE(picker, nullptr);
  // Index 1 is the second type in the picker; the change must come before an attachment is chosen.
  gtk_combo_box_set_active(GTK_COMBO_BOX(picker), 1);
  EXPECT_TRUE(spinUntil([&] { return height() == 310; })) << height();

  window->chooseAttachment();
  GtkWidget* chooser = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (chooser = openFileChooser()) != nullptr; }));
  ASSERT_TRUE(gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), picture.c_str()));
  // The chooser loads the folder in the background, so the selection takes effect late. Accepting
  // earlier could return no file. If the wait runs out, the attachment check below fails.
  spinUntil([&] {
    gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    const bool ready = chosen && picture == chosen;
    // The chooser returns a newly allocated name, which may also be null; g_free accepts both.
    g_free(chosen);
    return ready;
  });
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);

  ASSERT_TRUE(spinUntil([&] { return window->draft().hasAttachment(); })) << window->message();
  // The card's value becomes the bare file name, without the temporary folder.
  EXPECT_EQ(window->draft().card().at("value"), picture.filename().string());
  EXPECT_TRUE(spinUntil([&] { return height() == 246; })) << height();
  EXPECT_EQ(top(), topEdge);
  spinFor(200ms);
  EXPECT_TRUE(test::screenshotShowsSomething(view.window(), "card-window-new-file.png"));
  std::filesystem::remove(picture);
}

// The texts of the labels under `widget`, joined by new lines.
std::string labelsIn(GtkWidget* widget) {
  // Goes depth first and ends each text with a new line, so a button holding two labels gives
  // "저장\nCtrl+S\n".
  std::string text;
  if (GTK_IS_LABEL(widget))
    text += std::string(gtk_label_get_text(GTK_LABEL(widget))) + "\n";
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* it = children; it; it = it->next)
      text += labelsIn(GTK_WIDGET(it->data));
    g_list_free(children);
  }
  return text;
}

// Editing windows say what they are and how to save: a window title, a framed title
// field with a label of its own, the key on the save button; Ctrl+S saves.
TEST_F(CardWindowGtkTest, AnEditorNamesItselfItsTitleFieldAndItsSaveKey) {
  // Shared by both turns of the loop, which is why the expected size is 1 after the new card and 2
  // after the ordinary one.
  std::vector<Json> saved;
  for (const bool isNew : {true, false}) {
    SCOPED_TRACE(isNew ? "new" : "ordinary");
    NativeCardWindow::Options options;
    options.card = {{"id", "N"}, {"type", "text"}, {"title", ""}, {"value", "본문"}};
    options.editing = true;
    options.isNew = isNew;
    options.actions.save = [&](Json card, std::optional<SecretBytes>,
                               NativeCardWindow::SaveCompletion completion) {
      saved.push_back(std::move(card));
      // An empty result reports success, and the editor closes on it. It is given before the save
      // callback returns.
      completion(std::nullopt);
    };
    const auto window = NativeCardWindow::make(services, std::move(options));
    opened.push_back(window);
    GtkCardWindowView& view = show(*window);
    EXPECT_STREQ(gtk_window_get_title(view.gtkWindow()), isNew ? "새 카드" : "카드 편집");

    ASSERT_NE(view.titleLabel(), nullptr);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(view.titleLabel())), "제목");
    EXPECT_TRUE(gtk_widget_get_visible(view.titleLabel()));
    // This link makes the label's mnemonic lead to the title field.
    EXPECT_EQ(gtk_label_get_mnemonic_widget(GTK_LABEL(view.titleLabel())), view.titleView());
    GtkWidget* frame = gtk_widget_get_parent(view.titleView());
    ASSERT_TRUE(GTK_IS_FRAME(frame));
    EXPECT_EQ(gtk_frame_get_shadow_type(GTK_FRAME(frame)), GTK_SHADOW_IN);

    // Found by its accessible name, because the visible text is split over two labels inside the
    // button.
    GtkWidget* save = findWidget(view.window(), [](GtkWidget* w) {
      return GTK_IS_BUTTON(w) &&
             g_strcmp0(atk_object_get_name(gtk_widget_get_accessible(w)), "저장") == 0;
    });
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(labelsIn(save), "저장\nCtrl+S\n");

    ProtectedCopyTextView::setText(view.titleView(), "제목 하나");
    // The focus is put in the body, so the shortcut has to work away from the title that was just
    // changed.
    gtk_widget_grab_focus(view.memoView());
    typeControl(XK_s);
    ASSERT_TRUE(spinUntil([&] { return saved.size() == (isNew ? 1u : 2u); }));
    EXPECT_EQ(saved.back().at("title"), "제목 하나");
    EXPECT_EQ(saved.back().at("value"), "본문");
    EXPECT_TRUE(window->cleared()) << "a saved editor closes";
  }
}

// The title field is a whole line of its font tall from the start, empty or not,
// in every kind of card window, with the whole title inside it, and typing does
// not make it grow.
TEST_F(CardWindowGtkTest, TheTitleFieldIsOneLineTallBeforeAnyKey) {
  // Mixes Latin letters with descenders and Hangul, which may come from different fonts and make
  // the line taller.
  const std::string title = "Shopping list · 장보기 (gjpqy)";
  struct Case {
    const char* mode;
    Json card;
    bool editing;
    bool isNew;
  };
  const Case cases[] = {
      {"새 카드", kBlankCard, true, true},
      {"카드 편집", {{"id", "E"}, {"type", "text"}, {"title", title}, {"value", "v"}}, true, false},
      {"protected editor",
       {{"id", "P"}, {"type", "text"}, {"title", title}, {"value", "v"}, {"protected", true}},
       true,
       false},
      {"카드 보기",
       {{"id", "V"}, {"type", "text"}, {"title", title}, {"value", "v"}},
       false,
       false},
      {"protected viewer",
       {{"id", "W"}, {"type", "text"}, {"title", title}, {"value", "v"}, {"protected", true}},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto window = open(c.card, c.editing, std::nullopt, c.isNew);
    GtkCardWindowView& view = show(*window);
    GtkWidget* field = view.titleView();
    // The layout is created from the field itself, so the text is measured in the field's own
    // font. GObjectPtr releases it after each measurement.
    const auto heightOf = [field](const std::string& text) {
      GObjectPtr<PangoLayout> layout(gtk_widget_create_pango_layout(field, text.c_str()));
      int height = 0;
      pango_layout_get_pixel_size(layout.get(), nullptr, &height);
      return height;
    };
    // An empty title would give no measure of Hangul, so the sample "Ag가" sets the least height; a
    // title that is taller raises it.
    const int line = std::max(heightOf("Ag가"), heightOf(c.card.at("title")));
    // GTK reports a height of 1 for a widget that has not been laid out yet.
    ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_allocated_height(field) > 1; }));
    const int before = gtk_widget_get_allocated_height(field);
    EXPECT_GE(before, line);
    // Only the new card starts with an empty title, so only there does typing one letter leave
    // exactly "a".
    if (c.isNew) {
      gtk_widget_grab_focus(field);
      typeKey(XK_a);
      ASSERT_TRUE(spinUntil([&] { return ProtectedCopyTextView::text(field) == "a"; }));
      // Growth would come with a later layout, so it gets time to happen before the height is
      // compared.
      spinFor(100ms);
      EXPECT_EQ(gtk_widget_get_allocated_height(field), before);
    }
    // Closes this window before the next case opens its own, though `opened` still holds a
    // reference to it.
    window->closeSecurely();
  }
}

// Tab in the new-card form goes from the title to the body, then on to the type
// picker and the rest; the body passes Tab on rather than typing it.
TEST_F(CardWindowGtkTest, TabRunsFromTheTitleToTheBodyThenTheRest) {
  const auto window = open(kBlankCard, true, std::nullopt, true);
  GtkCardWindowView& view = show(*window);
  gtk_widget_grab_focus(view.titleView());
  const auto focus = [&] { return gtk_window_get_focus(view.gtkWindow()); };
  std::vector<std::string> passed;
  for (int n = 0; n < 6; ++n) {
    // The old focus is noted before the key, and the next Tab waits until it has changed.
    // Otherwise several keys could go by between two readings.
    GtkWidget* before = focus();
    typeKey(XK_Tab);
    ASSERT_TRUE(spinUntil([&] { return focus() != before; }, 5s));
    // A combo box's focus is its button inside; the name is the box's.
    std::string name;
    // Climbs from the focused widget to the nearest ancestor with an accessible name; the name
    // stays empty if there is none.
    for (GtkWidget* w = focus(); w && name.empty(); w = gtk_widget_get_parent(w))
      if (const char* named = atk_object_get_name(gtk_widget_get_accessible(w)))
        name = named;
    passed.push_back(name);
  }
  // The sixth Tab returns to the title, so the list is one full round through the form.
  EXPECT_EQ(passed, (std::vector<std::string>{"내용", "항목 유형", "민감 정보로 보호 (제목은 표시)",
                                              "취소", "저장", "제목"}));
  EXPECT_EQ(ProtectedCopyTextView::text(view.memoView()), "");
}

// The window manager need not give the focus back to the window a chooser was on:
// the editor takes it back itself.
TEST_F(CardWindowGtkTest, TheFocusComesBackToTheEditorWhenItsChooserCloses) {
  const auto window =
      open({{"id", "F"}, {"type", "file"}, {"title", "파일"}, {"value", "a.txt"}}, true);
  GtkCardWindowView& view = show(*window);
  window->chooseAttachment();
  GtkWidget* chooser = nullptr;
  // The chooser must be mapped as well as found, because it is given the X focus next.
  ASSERT_TRUE(spinUntil(
      [&] { return (chooser = openFileChooser()) != nullptr && gtk_widget_get_mapped(chooser); }));
  // When the chooser goes, the focus goes nowhere, as with a window manager that
  // leaves it so.
  XSetInputFocus(xDisplay(), GDK_WINDOW_XID(gtk_widget_get_window(chooser)), RevertToNone,
                 CurrentTime);
  ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(GTK_WINDOW(chooser)); }));

  // The user clicks "취소".
  GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(cancel), &x, &y);
  GtkAllocation place;
  gtk_widget_get_allocation(cancel, &place);
  // A widget without a window of its own reports its parent's, so its place there is added. With
  // an origin of (300, 200) and an 80 by 30 button at (10, 5), the click goes to (300 + 10 + 40,
  // 200 + 5 + 15) = (350, 220).
  if (!gtk_widget_get_has_window(cancel)) {
    x += place.x;
    y += place.y;
  }
  Display* xd = xDisplay();
  XTestFakeMotionEvent(xd, -1, x + place.width / 2, y + place.height / 2, CurrentTime);
  XTestFakeButtonEvent(xd, 1, True, CurrentTime);
  XTestFakeButtonEvent(xd, 1, False, CurrentTime);
  XFlush(xd);
  EXPECT_TRUE(spinUntil([] { return openFileChooser() == nullptr; }));
  // The test does not set the focus again here, so the window becomes active only if the editor
  // asks for it.
  EXPECT_TRUE(spinUntil([&] { return gtk_window_is_active(view.gtkWindow()); }));
}

} // namespace
} // namespace zindle::card_window_gtk_test
