// The native card list on a real display: every row state drawn (screenshot) with
// its widget facts, widgets made only for the rows near the visible band, the
// handle's arrow keys and an XTest drag reordering, another widget's drag refused,
// a body selection copied through the list (never through PRIMARY), Tab through
// the list from the page's place and back to it, and Ctrl+N opening the add form.
#include "cardlist/native_cards_view.h"
#include "cardlist/native_cards_view_gtk.h"
#include "platform/linux/gtk_panel_window.h"
#include "platform/linux/pango_text_measurer.h"
#include "support/gui_loop.h"
#include "support/screenshots_gtk.h"
#include "windows/protected_copy_views_gtk.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <map>

// Xlib's macros (None, Bool, ...) must come after the test framework's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace zindle::native_cards_view_gtk_test {
namespace {

using namespace std::chrono_literals;
using Kind = NativeCardAction::Kind;
using Part = NativeCardPart;
using test::spinFor;
using test::spinUntil;

struct QuietDelegate : PanelWindowDelegate {
  void windowDidResize() override {}
  void windowDidMiniaturize() override {}
  void windowDidDeminiaturize() override {}
  bool windowShouldClose() override { return false; }
};

Json memo(const std::string& id, const std::string& value, bool pinned = false) {
  return {
      {"id", id}, {"type", "text"}, {"title", "메모 " + id}, {"value", value}, {"pinned", pinned}};
}

class NativeCardsViewGtkTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  void SetUp() override {
    panel = std::make_unique<GtkPanelWindow>(delegate, nullptr, nullptr, "Zindle", Size{420, 640});
    surface = std::make_unique<GtkNativeCardsSurface>(*panel, view, measurer.family());
    view.onAction = [this](const NativeCardAction& action) { actions.push_back(action); };
    surface->setFrame({0, 0, 420, 640});
    surface->setHidden(false);
    panel->makeKeyAndOrderFront();
    ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(surface->root()); }));
  }

  void show(const Json& cards, std::map<std::string, NativeCardRead> reads = {},
            std::set<std::string> pending = {}, bool busy = false) {
    view.update(cards, reads, pending, busy, 14, 10, true, NativeCardsView::kDefaultEmptyMessage);
    surface->render();
    spinUntil([&] { return gtk_widget_get_allocated_height(surface->scroller()) > 100; }, 2s);
    spinFor(50ms);
  }

  bool shown(const std::string& id, Part part) {
    GtkWidget* widget = surface->rowPart(id, part);
    return widget && gtk_widget_get_visible(widget);
  }

  QuietDelegate delegate;
  PangoTextMeasurer measurer;
  NativeCardsView view{measurer};
  std::unique_ptr<GtkPanelWindow> panel;
  std::unique_ptr<GtkNativeCardsSurface> surface;
  std::vector<NativeCardAction> actions;
};

TEST_F(NativeCardsViewGtkTest, EveryRowStateIsDrawn) {
  const Json cards = Json::array({
      memo("plain", "평범한 메모 본문입니다. 여러 줄로 넘어갈 만큼 길게 써 봅니다, 정말로 길게.",
           true),
      memo("empty", ""),
      {{"id", "locked"}, {"type", "text"}, {"title", "잠긴 메모"}, {"protected", true}},
      {{"id", "open"}, {"type", "text"}, {"title", "열린 메모"}, {"protected", true}},
      {{"id", "file"},
       {"type", "file"},
       {"title", "보고서"},
       {"value", "report.PDF"},
       {"groupName", "업무"}},
  });
  show(cards, {{"open", {"드러난 값", 59, false}}}, {"plain"});
  EXPECT_TRUE(test::screenshotShowsSomething(panel->window(), "native-card-list.png"));

  // Pending: every row button but the lock is off.
  EXPECT_FALSE(gtk_widget_get_sensitive(surface->rowPart("plain", Part::editButton)));
  EXPECT_TRUE(gtk_widget_get_sensitive(surface->rowPart("empty", Part::editButton)));
  // The placeholder is shown but cannot be selected.
  GtkWidget* placeholder = surface->rowPart("empty", Part::body);
  EXPECT_EQ(ProtectedCopyTextView::text(placeholder), NativeCardRow::kEmptyMemoText);
  EXPECT_FALSE(gtk_widget_get_sensitive(placeholder));
  // Locked: the mask and the unlock button; revealed: the countdown and its buttons.
  EXPECT_TRUE(shown("locked", Part::mask));
  EXPECT_TRUE(shown("locked", Part::unlockButton));
  EXPECT_FALSE(shown("locked", Part::copyButton));
  EXPECT_TRUE(shown("open", Part::countdown));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(surface->rowPart("open", Part::countdown))),
               "00:59 동안 조회할 수 있습니다.");
  EXPECT_TRUE(shown("open", Part::lockButton));
  EXPECT_EQ(ProtectedCopyTextView::text(surface->rowPart("open", Part::body)), "드러난 값");
  // The file row: its name, its buttons and its group.
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(surface->rowPart("file", Part::filename))),
               "report.PDF");
  EXPECT_TRUE(shown("file", Part::exportButton));
  EXPECT_TRUE(shown("file", Part::groupLabel));
  EXPECT_FALSE(shown("file", Part::body));
  // A widget's height is the one the model measured.
  const Rect frame = view.rowFrames()[0].second;
  EXPECT_EQ(gtk_widget_get_allocated_height(surface->rowWidget("plain")),
            static_cast<int>(std::lround(frame.height)));
}

TEST_F(NativeCardsViewGtkTest, WidgetsAreMadeOnlyNearTheVisibleRows) {
  Json cards = Json::array();
  for (int i = 0; i < 10'000; ++i)
    cards.push_back(memo(std::to_string(i), "본문 " + std::to_string(i)));
  show(cards);
  EXPECT_GT(surface->madeRows(), 3u);
  // Scrolled into the middle, a band of three visible heights has widgets; scrolling
  // on reuses them.
  GtkAdjustment* scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(surface->document()));
  gtk_adjustment_set_value(scroll, 300'000);
  spinFor(50ms);
  const std::size_t made = surface->madeRows();
  EXPECT_LT(made, 40u);
  EXPECT_EQ(surface->rowWidget("0"), nullptr);
  gtk_adjustment_set_value(scroll, 500'000);
  spinFor(50ms);
  EXPECT_LE(surface->madeRows(), made + 1);
  EXPECT_LE(surface->shownRows(), surface->madeRows());

  // Removed rows give their widgets back, wiped.
  show(Json::array({memo("x", "하나")}));
  EXPECT_EQ(surface->shownRows(), 1u);
}

TEST_F(NativeCardsViewGtkTest, ArrowKeysOnTheHandleMoveTheCard) {
  show(Json::array({memo("a", "1"), memo("b", "2"), memo("c", "3")}));
  view.setEditing(true);
  surface->render();
  GtkWidget* handle = surface->rowPart("b", Part::handle);
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_allocated_height(handle) > 30; }));
  gtk_widget_grab_focus(handle);
  // Without a window manager the keyboard follows the pointer.
  int hx = 0, hy = 0;
  gdk_window_get_origin(gtk_widget_get_window(handle), &hx, &hy);
  Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XTestFakeMotionEvent(x, -1, hx + 5, hy + 5, CurrentTime);
  XFlush(x);
  spinFor(50ms);
  for (const KeySym key : {XK_Up, XK_Down}) {
    const KeyCode code = XKeysymToKeycode(x, key);
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XTestFakeKeyEvent(x, code, False, CurrentTime);
  }
  XFlush(x);
  ASSERT_TRUE(spinUntil([&] { return actions.size() == 2; }, 5s));
  EXPECT_EQ(actions[0], NativeCardAction::forCards(Kind::reorder, {"b", "a", "c"}));
  EXPECT_EQ(actions[1], NativeCardAction::forCards(Kind::reorder, {"a", "c", "b"}));
}

TEST_F(NativeCardsViewGtkTest, AHandleDragReordersAndOtherDragsAreRefused) {
  show(Json::array({memo("a", "1"), memo("b", "2"), memo("c", "3")}));
  view.setEditing(true);
  surface->render();
  GtkWidget* handle = surface->rowPart("a", Part::handle);
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_allocated_height(handle) > 30; }));
  // The handle has a window of its own.
  int hx = 0, hy = 0;
  gdk_window_get_origin(gtk_widget_get_window(handle), &hx, &hy);
  int dx = 0, dy = 0;
  gdk_window_get_origin(gtk_widget_get_window(surface->document()), &dx, &dy);
  const int startX = hx + gtk_widget_get_allocated_width(handle) / 2;
  const int startY = hy + gtk_widget_get_allocated_height(handle) / 2;
  const Rect last = view.rowFrames()[2].second;
  const int endY = dy + static_cast<int>(last.y + last.height - 5);

  Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XTestFakeMotionEvent(x, -1, startX, startY, CurrentTime);
  XFlush(x);
  spinFor(100ms);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XFlush(x);
  spinFor(100ms);
  for (int step = 1; step <= 12; ++step) {
    XTestFakeMotionEvent(x, -1, startX, startY + (endY - startY) * step / 12, CurrentTime);
    XFlush(x);
    spinFor(40ms);
  }
  EXPECT_EQ(surface->draggedID(), "a");
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  XFlush(x);
  ASSERT_TRUE(spinUntil([&] { return !actions.empty(); }, 5s));
  EXPECT_EQ(actions[0], NativeCardAction::forCards(Kind::reorder, {"b", "c", "a"}));

  // A drag from another widget of the application gets no operation.
  EXPECT_FALSE(view.dragOperation(false, "a"));
}

// Contrast from the pixels drawn: the colour farthest in luminance from the most
// frequent one in `area` of the drawing, against that one.
struct Drawing {
  explicit Drawing(GtkWidget* widget)
      : root(widget), surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                                         gtk_widget_get_allocated_width(widget),
                                                         gtk_widget_get_allocated_height(widget))) {
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  ~Drawing() { cairo_surface_destroy(surface); }

  static double luminance(std::uint32_t pixel) {
    const auto linear = [](std::uint32_t channel) {
      const double c = channel / 255.0;
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear((pixel >> 16) & 0xff) + 0.7152 * linear((pixel >> 8) & 0xff) +
           0.0722 * linear(pixel & 0xff);
  }
  static double contrast(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
  }

  std::uint32_t at(int x, int y) const {
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xffffff;
  }

  // The area of `widget`, grown by `margin`, in the drawing.
  GdkRectangle areaOf(GtkWidget* widget, int margin = 0) const {
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, root, 0, 0, &x, &y);
    return {x - margin, y - margin, gtk_widget_get_allocated_width(widget) + 2 * margin,
            gtk_widget_get_allocated_height(widget) + 2 * margin};
  }

  std::uint32_t ground(const GdkRectangle& area) const {
    std::map<std::uint32_t, int> counts;
    forEach(area, [&](std::uint32_t pixel) { ++counts[pixel]; });
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
  }

  double contrastIn(GtkWidget* widget) const {
    const GdkRectangle area = areaOf(widget);
    const double back = luminance(ground(area));
    double best = 1;
    forEach(area,
            [&](std::uint32_t pixel) { best = std::max(best, contrast(back, luminance(pixel))); });
    return best;
  }

  template <typename Visit> void forEach(const GdkRectangle& area, Visit visit) const {
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, height); ++y)
      for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, width); ++x)
        visit(at(x, y));
  }

  GtkWidget* root;
  cairo_surface_t* surface;
};

// The list in the dark variant (a dark GTK theme, as the page's prefers-color-scheme
// follows it) is drawn in its dark palette, no longer a light slab in a dark panel,
// and in both variants its text keeps 4.5:1 and its icons and focus ring 3:1 against
// what they are drawn on, measured from the pixels drawn.
TEST_F(NativeCardsViewGtkTest, BothVariantsAreReadableFromThePixelsDrawn) {
  GtkSettings* settings = gtk_settings_get_default();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
    ASSERT_EQ(surface->dark(), dark);
    const Json cards = Json::array({
        memo("plain", "본문 텍스트"),
        memo("empty", ""),
        {{"id", "open"}, {"type", "text"}, {"title", "열린 메모"}, {"protected", true}},
        {{"id", "file"}, {"type", "file"}, {"title", "보고서"}, {"value", "report.pdf"}},
    });
    show(cards, {{"open", {"드러난 값", 59, false}}});
    view.showStatus("복사했어요. 30초 뒤 클립보드에서 지워져요.", false);
    surface->render();
    GtkWidget* copy = surface->rowPart("plain", Part::copyButton);
    gtk_widget_grab_focus(copy);
    gtk_window_set_focus_visible(GTK_WINDOW(panel->window()), TRUE);
    spinFor(100ms);

    const Drawing drawing(surface->root());
    drawing.surface&& cairo_surface_write_to_png(drawing.surface, dark ? "native-list-dark.png"
                                                                       : "native-list-light.png");
    const double background = Drawing::luminance(drawing.ground(drawing.areaOf(surface->root())));
    if (dark) {
      EXPECT_LT(background, 0.05) << "the list's ground is dark";
    } else {
      EXPECT_GT(background, 0.8);
    }
    struct Checked {
      const char* what;
      GtkWidget* widget;
      double minimum;
    };
    const Checked checked[] = {
        {"a memo's title", surface->rowPart("plain", Part::title), 4.5},
        {"a memo's text", surface->rowPart("plain", Part::body), 4.5},
        {"an empty memo's placeholder", surface->rowPart("empty", Part::body), 4.5},
        {"a countdown", surface->rowPart("open", Part::countdown), 4.5},
        {"a file's name", surface->rowPart("file", Part::filename), 4.5},
        {"a file button's label", surface->rowPart("file", Part::previewButton), 4.5},
        {"the notice", surface->notice(), 4.5},
        {"the add button's label", surface->toolbarButton(NativeToolbarButton::add), 4.5},
        {"the edit button's label", surface->toolbarButton(NativeToolbarButton::edit), 4.5},
        {"an icon button", surface->rowPart("plain", Part::editButton), 3},
        {"the lock icon", surface->rowPart("open", Part::lockButton), 3},
    };
    for (const Checked& c : checked) {
      SCOPED_TRACE(c.what);
      ASSERT_TRUE(c.widget && gtk_widget_get_visible(c.widget));
      EXPECT_GE(drawing.contrastIn(c.widget), c.minimum);
    }
    // The focus ring: a solid line around the focused button, as on the page.
    const GdkRectangle inner = drawing.areaOf(copy);
    const GdkRectangle outer = drawing.areaOf(copy, 3);
    const double card = Drawing::luminance(drawing.ground(drawing.areaOf(copy, 6)));
    int ring = 0;
    for (int y = outer.y; y < outer.y + outer.height; ++y)
      for (int x = outer.x; x < outer.x + outer.width; ++x) {
        const bool insideButton =
            x >= inner.x && x < inner.x + inner.width && y >= inner.y && y < inner.y + inner.height;
        if (!insideButton && Drawing::contrast(card, Drawing::luminance(drawing.at(x, y))) >= 3)
          ++ring;
      }
    EXPECT_GE(ring, 2 * (inner.width + inner.height)) << "a ring all around, a pixel wide at least";
  }
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

// What screen readers get: the rows as a list, in their order on screen however the
// row pool was reused by scrolling, each row a list item named after its card, its
// parts in their order on screen, and every control naming its card.
TEST_F(NativeCardsViewGtkTest, ScreenReadersGetTheRowsInScreenOrderWithNamedControls) {
  Json cards = Json::array();
  for (int i = 0; i < 60; ++i)
    cards.push_back(memo(std::to_string(i), "본문 " + std::to_string(i), i == 0));
  show(cards);
  GtkAdjustment* scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(surface->document()));
  // Down and back up: rows made below are reused above, out of their first order.
  for (const double to : {3000.0, 1500.0, 600.0})
    gtk_adjustment_set_value(scroll, to);
  spinFor(100ms);

  AtkObject* list = gtk_widget_get_accessible(surface->document());
  EXPECT_EQ(atk_object_get_role(list), ATK_ROLE_LIST);
  const int count = atk_object_get_n_accessible_children(list);
  ASSERT_GT(count, 3);
  std::vector<std::string> listed;
  for (int i = 0; i < count; ++i) {
    AtkObject* item = atk_object_ref_accessible_child(list, i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(atk_object_get_role(item), ATK_ROLE_LIST_ITEM);
    const std::string title = atk_object_get_name(item);
    listed.push_back(title);
    int lastY = INT_MIN, lastX = INT_MIN;
    for (int j = 0; j < atk_object_get_n_accessible_children(item); ++j) {
      AtkObject* part = atk_object_ref_accessible_child(item, j);
      int x = 0, y = 0, w = 0, h = 0;
      atk_component_get_extents(ATK_COMPONENT(part), &x, &y, &w, &h, ATK_XY_WINDOW);
      EXPECT_TRUE(y > lastY || (y == lastY && x > lastX)) << title << " part " << j;
      lastY = y;
      lastX = x;
      const AtkRole role = atk_object_get_role(part);
      if (role == ATK_ROLE_PUSH_BUTTON || role == ATK_ROLE_CHECK_BOX || role == ATK_ROLE_TEXT) {
        EXPECT_NE(std::string(atk_object_get_name(part)).find("‘" + title + "’ "),
                  std::string::npos)
            << atk_object_get_name(part);
      }
      g_object_unref(part);
    }
    g_object_unref(item);
  }
  std::vector<std::string> onScreen;
  for (const auto& [id, frame] : view.rowFrames())
    if (surface->rowWidget(id))
      onScreen.push_back("메모 " + id);
  EXPECT_EQ(listed, onScreen);
}

// The notice, where a copy says so ("복사했어요. 30초 뒤 클립보드에서 지워져요."), shows
// its whole text above the toolbar, and screen readers hear it as an alert.
TEST_F(NativeCardsViewGtkTest, TheNoticeShowsItsWholeTextAboveTheToolbar) {
  show(Json::array({memo("a", "첫째"), memo("b", "둘째")}));
  const std::string text = "복사했어요. 30초 뒤 클립보드에서 지워져요.";
  view.showStatus(text, false);
  surface->render();
  spinUntil([&] { return gtk_widget_get_allocated_height(surface->notice()) > 1; }, 2s);
  GtkWidget* notice = surface->notice();
  ASSERT_TRUE(gtk_widget_is_drawable(notice));
  EXPECT_EQ(gtk_label_get_text(GTK_LABEL(notice)), text);
  PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(notice));
  EXPECT_FALSE(pango_layout_is_ellipsized(layout));
  int textWidth = 0, textHeight = 0;
  pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
  EXPECT_LE(textWidth, gtk_widget_get_allocated_width(notice));
  EXPECT_LE(textHeight, gtk_widget_get_allocated_height(notice));
  int noticeY = 0, toolbarY = 0, x = 0;
  gtk_widget_translate_coordinates(notice, surface->root(), 0, 0, &x, &noticeY);
  GtkWidget* add = surface->toolbarButton(NativeToolbarButton::add);
  gtk_widget_translate_coordinates(add, surface->root(), 0, 0, &x, &toolbarY);
  EXPECT_LE(noticeY + gtk_widget_get_allocated_height(notice), toolbarY);
  EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(notice)), ATK_ROLE_ALERT);
}

TEST_F(NativeCardsViewGtkTest, ASelectionCopyGoesThroughTheListOnly) {
  show(Json::array({memo("a", "😀 abc 한글")}));
  GtkWidget* body = surface->rowPart("a", Part::body);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(body));
  GtkTextIter start, end;
  gtk_text_buffer_get_iter_at_offset(buffer, &start, 2); // after the emoji and the space
  gtk_text_buffer_get_iter_at_offset(buffer, &end, 5);
  gtk_text_buffer_select_range(buffer, &start, &end);
  g_signal_emit_by_name(body, "copy-clipboard");
  ASSERT_EQ(actions.size(), 1u);
  // UTF-16: the emoji counts two.
  EXPECT_EQ(actions[0], NativeCardAction::copySelection("a", 3, 6, "abc"));
  spinFor(50ms);
  EXPECT_EQ(gdk_selection_owner_get(GDK_SELECTION_PRIMARY), nullptr);
}

// The keyboard focus on a panel whose page is an entry standing in for the web view:
// the list takes it at either end, Tab and Shift+Tab walk the rows in their order (a
// long list scrolling along), and past either end the view hears of it while the focus
// waits in the list until it is released to the page.
class NativeCardsFocusTest : public NativeCardsViewGtkTest {
protected:
  void SetUp() override {
    page = GTK_WIDGET(g_object_ref_sink(gtk_entry_new()));
    panel = std::make_unique<GtkPanelWindow>(delegate, nullptr, page, "Zindle", Size{420, 640});
    surface = std::make_unique<GtkNativeCardsSurface>(*panel, view, measurer.family());
    view.onFocusLeft = [this](bool forward) { left.push_back(forward); };
    surface->setFrame({0, 0, 420, 640});
    surface->setHidden(false);
    panel->makeKeyAndOrderFront();
    ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(surface->root()); }));
    gtk_widget_grab_focus(page);
    // Without a window manager the keyboard follows the pointer.
    int wx = 0, wy = 0;
    gdk_window_get_origin(gtk_widget_get_window(panel->window()), &wx, &wy);
    Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XTestFakeMotionEvent(x, -1, wx + 200, wy + 300, CurrentTime);
    XFlush(x);
    spinFor(50ms);
  }

  void TearDown() override {
    surface.reset();
    panel.reset();
    g_object_unref(page);
  }

  GtkWidget* focus() const { return gtk_window_get_focus(GTK_WINDOW(panel->window())); }

  bool inside(GtkWidget* widget, GtkWidget* ancestor) const {
    return widget && ancestor && (widget == ancestor || gtk_widget_is_ancestor(widget, ancestor));
  }

  // Tab (or Shift+Tab) once; the focus it went to, once it moved or the list was left.
  GtkWidget* tab(bool forward) {
    GtkWidget* before = focus();
    const std::size_t leavings = left.size();
    Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    const KeyCode shift = XKeysymToKeycode(x, XK_Shift_L);
    const KeyCode tabKey = XKeysymToKeycode(x, XK_Tab);
    if (!forward)
      XTestFakeKeyEvent(x, shift, True, CurrentTime);
    XTestFakeKeyEvent(x, tabKey, True, CurrentTime);
    XTestFakeKeyEvent(x, tabKey, False, CurrentTime);
    if (!forward)
      XTestFakeKeyEvent(x, shift, False, CurrentTime);
    XFlush(x);
    EXPECT_TRUE(spinUntil([&] { return focus() != before || left.size() != leavings; }, 5s));
    return focus();
  }

  // Tabs until the list is left; the focus widgets passed through on the way.
  std::vector<GtkWidget*> walkOut(bool forward) {
    std::vector<GtkWidget*> passed = {focus()};
    const std::size_t leavings = left.size();
    for (int n = 0; n < 80 && left.size() == leavings; ++n) {
      GtkWidget* now = tab(forward);
      if (left.size() == leavings)
        passed.push_back(now);
    }
    return passed;
  }

  GtkWidget* page = nullptr;
  std::vector<bool> left;
};

TEST_F(NativeCardsFocusTest, TabRunsThroughTheListAndGivesTheFocusBackPastEitherEnd) {
  show(Json::array({memo("a", "첫째"), memo("b", "둘째")}));
  struct Case {
    bool forward;
    const char* enteredRow; // the row where the list takes the focus, or none
    const char* leftRow;    // the row it leaves from, or none for the toolbar
  };
  for (const Case& c : {Case{true, "a", nullptr}, Case{false, nullptr, "a"}}) {
    SCOPED_TRACE(c.forward ? "Tab" : "Shift+Tab");
    left.clear();
    gtk_widget_grab_focus(page);
    ASSERT_TRUE(surface->takeFocus(c.forward));
    EXPECT_TRUE(surface->hasFocus());
    if (c.enteredRow) {
      EXPECT_TRUE(inside(focus(), surface->rowWidget(c.enteredRow)));
    }
    const std::vector<GtkWidget*> passed = walkOut(c.forward);
    ASSERT_EQ(left, std::vector<bool>{c.forward});
    // Every stop lay in the list, both rows in their order, then (or before) the
    // toolbar.
    std::vector<std::string> order;
    for (GtkWidget* widget : passed) {
      EXPECT_TRUE(inside(widget, surface->root()));
      for (const char* id : {"a", "b"})
        if (inside(widget, surface->rowWidget(id)) && (order.empty() || order.back() != id))
          order.push_back(id);
      if (inside(widget, gtk_widget_get_parent(surface->toolbarButton(NativeToolbarButton::add))) &&
          (order.empty() || order.back() != "toolbar"))
        order.push_back("toolbar");
    }
    const std::vector<std::string> expected = c.forward
                                                  ? std::vector<std::string>{"a", "b", "toolbar"}
                                                  : std::vector<std::string>{"toolbar", "b", "a"};
    EXPECT_EQ(order, expected);
    if (c.leftRow) {
      EXPECT_TRUE(inside(passed.back(), surface->rowWidget(c.leftRow)));
    }
    // The focus waits in the list until the page has moved on, then goes to it.
    EXPECT_TRUE(surface->hasFocus());
    surface->releaseFocus();
    EXPECT_EQ(focus(), page);
  }

  // A hidden list takes nothing, and one that has the focus keeps it where it is.
  ASSERT_TRUE(surface->takeFocus(true));
  GtkWidget* held = focus();
  EXPECT_TRUE(surface->takeFocus(false));
  EXPECT_EQ(focus(), held);
  surface->releaseFocus();
  surface->setHidden(true);
  EXPECT_FALSE(surface->takeFocus(true));
  EXPECT_EQ(focus(), page);
}

// Ctrl+N opens the add form from anywhere in the panel while the list shows, by its
// symbol or by the physical N key (a Korean layout gives a jamo there); otherwise the
// key goes on to the page.
TEST_F(NativeCardsFocusTest, CtrlNOpensTheAddFormWhileTheListShows) {
  show(Json::array({memo("a", "첫째")}));
  view.onAction = [this](const NativeCardAction& action) { actions.push_back(action); };
  std::vector<guint> pageKeys;
  g_signal_connect(page, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) {
                     static_cast<std::vector<guint>*>(data)->push_back(event->keyval);
                     return FALSE;
                   }),
                   &pageKeys);
  GdkDisplay* display = gdk_display_get_default();
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_n,
                                                &keys, &count));
  const guint16 nKey = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  const auto press = [&](guint keyval, guint16 keycode, guint state) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(panel->window())));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = state;
    event->key.keyval = keyval;
    event->key.hardware_keycode = keycode;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  };

  struct Case {
    const char* name;
    guint keyval;
    bool physicalN; // the N key's code, else one of no letter
    guint state;
    bool inList; // the focus in the list, else in the page
    bool hidden;
    bool opens;
  };
  const guint ctrl = GDK_CONTROL_MASK;
  const Case cases[] = {
      {"Ctrl+N in the page", GDK_KEY_n, true, ctrl, false, false, true},
      {"Ctrl+N in the list", GDK_KEY_n, true, ctrl, true, false, true},
      {"Ctrl+N with Caps Lock", GDK_KEY_N, true, ctrl | GDK_LOCK_MASK, false, false, true},
      {"Ctrl+ㅜ on the N key", GDK_KEY_Hangul_U, true, ctrl, false, false, true},
      {"Ctrl+ㅜ elsewhere", GDK_KEY_Hangul_U, false, ctrl, false, false, false},
      {"N alone", GDK_KEY_n, true, 0, false, false, false},
      {"Ctrl+Shift+N", GDK_KEY_N, true, ctrl | GDK_SHIFT_MASK, false, false, false},
      {"Ctrl+N, list hidden", GDK_KEY_n, true, ctrl, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    actions.clear();
    pageKeys.clear();
    surface->setHidden(c.hidden);
    gtk_widget_grab_focus(page);
    if (c.inList) {
      ASSERT_TRUE(surface->takeFocus(true));
    }
    // Keycode 8 is the lowest X has and types no letter.
    press(c.keyval, c.physicalN ? nKey : 8, c.state);
    if (c.opens) {
      EXPECT_EQ(actions, std::vector<NativeCardAction>{NativeCardAction::add("text")});
    } else {
      EXPECT_TRUE(actions.empty());
    }
    // What the list takes the page never sees.
    EXPECT_EQ(pageKeys.empty(), c.opens || c.inList);
  }
  surface->setHidden(false);
}

TEST_F(NativeCardsFocusTest, ALongListScrollsEachCardIntoSightAsTheFocusReachesIt) {
  Json cards = Json::array();
  for (int i = 0; i < 300; ++i)
    cards.push_back(memo(std::to_string(i), "본문 " + std::to_string(i)));
  show(cards);
  GtkAdjustment* scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(surface->document()));
  const double visible = gtk_adjustment_get_page_size(scroll);
  const auto rowOf = [&](GtkWidget* widget) {
    for (const auto& [id, frame] : view.rowFrames())
      if (inside(widget, surface->rowWidget(id)))
        return id;
    return std::string();
  };
  const auto inSight = [&] {
    int x = 0, y = 0;
    return gtk_widget_translate_coordinates(focus(), surface->scroller(), 0, 0, &x, &y) && y >= 0 &&
           y + gtk_widget_get_allocated_height(focus()) <= visible;
  };

  // Tab down to a card that lay two heights below the visible band, row by row.
  ASSERT_TRUE(surface->takeFocus(true));
  std::vector<std::string> reached = {rowOf(focus())};
  const auto top = [&](const std::string& id) {
    return view.rowFrames().at(static_cast<std::size_t>(std::stoi(id))).second.y;
  };
  for (int n = 0; n < 200 && top(reached.back()) < 2 * visible; ++n) {
    const std::string id = rowOf(tab(true));
    ASSERT_FALSE(id.empty()) << "left the rows after card " << reached.back();
    if (id != reached.back())
      reached.push_back(id);
  }
  for (std::size_t i = 0; i < reached.size(); ++i)
    EXPECT_EQ(reached[i], std::to_string(i));
  EXPECT_TRUE(left.empty());
  EXPECT_TRUE(spinUntil(inSight, 2s));

  // Shift+Tab in from below reaches the last card, through the toolbar.
  surface->releaseFocus();
  ASSERT_TRUE(surface->takeFocus(false));
  std::string last;
  for (int n = 0; n < 10 && last.empty(); ++n)
    last = rowOf(tab(false));
  EXPECT_EQ(last, "299");
  EXPECT_TRUE(spinUntil(inSight, 2s));
}

} // namespace
} // namespace zindle::native_cards_view_gtk_test
