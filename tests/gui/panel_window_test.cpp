// The GTK panel on a real display without a window manager: positions mirrored from
// the window system's top-left coordinates, sizes and their reports, the drag strip
// at the top edge moving the window, the privacy shield, closing without destroying,
// on every desktop again after a hide, and the web view handed back to its owner.
#include "bridge/window_drag_strip.h"
#include "platform/linux/gtk_panel_window.h"
#include "platform/linux/webkit_web_view.h"
#include "support/fake_platform.h"
#include "support/gui_loop.h"
#include "support/print_geometry.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <vector>

// Xlib's macros (None, Bool, ...) must come after the test framework's names.
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace zindle::panel_window_test {
namespace {

using namespace std::chrono_literals;
using test::spinFor;
using test::spinUntil;

struct RecordingDelegate : PanelWindowDelegate {
  void windowDidResize() override { ++resizes; }
  void windowDidMiniaturize() override { ++miniaturized; }
  void windowDidDeminiaturize() override { ++deminiaturized; }
  bool windowShouldClose() override {
    ++closeRequests;
    return allowClose;
  }

  int resizes = 0;
  int miniaturized = 0;
  int deminiaturized = 0;
  int closeRequests = 0;
  bool allowClose = false;
};

// Where `widget` lies in the panel's content.
GdkRectangle placeIn(GtkWidget* widget, GtkWidget* content) {
  GdkRectangle place = {-1, -1, 0, 0};
  if (!gtk_widget_translate_coordinates(widget, content, 0, 0, &place.x, &place.y))
    return place;
  place.width = gtk_widget_get_allocated_width(widget);
  place.height = gtk_widget_get_allocated_height(widget);
  return place;
}

bool operator==(const GdkRectangle& a, const GdkRectangle& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

class PanelWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  void SetUp() override {
    GdkDisplay* display = gdk_display_get_default();
    ASSERT_TRUE(GDK_IS_X11_DISPLAY(display)) << "these tests run on an X display";
    GdkRectangle screen;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, 0), &screen);
    desktopHeight_ = screen.y + screen.height;
    screen_ = {static_cast<double>(screen.x), 0, static_cast<double>(screen.width),
               static_cast<double>(screen.height)};
  }

  // Shows `panel` and waits until the window system has placed it at `topLeft`.
  static void showAt(GtkPanelWindow& panel, int left, int top) {
    panel.makeKeyAndOrderFront();
    ASSERT_TRUE(spinUntil([&] { return positionOf(panel) == std::pair(left, top); }))
        << positionOf(panel).first << ", " << positionOf(panel).second;
  }
  static std::pair<int, int> positionOf(GtkPanelWindow& panel) {
    GdkWindow* window = gtk_widget_get_window(panel.window());
    if (!window || !gtk_widget_get_mapped(panel.window()))
      return {-1, -1};
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    return {x, y};
  }

  double desktopHeight_ = 0;
  Rect screen_;
  RecordingDelegate delegate_;
};

TEST_F(PanelWindowTest, AnUndecoratedPanelOutOfTheTaskbarHiddenAtFirst) {
  GtkPanelWindow panel(delegate_, nullptr, nullptr, "Zindle", {462, 662},
                       WindowDragStrip::kToolTip);
  GtkWindow* window = GTK_WINDOW(panel.window());
  EXPECT_STREQ(gtk_window_get_title(window), "Zindle");
  EXPECT_FALSE(gtk_window_get_decorated(window));
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(window));
  EXPECT_TRUE(gtk_window_get_skip_pager_hint(window));
  EXPECT_FALSE(panel.isVisible());
  EXPECT_FALSE(panel.isMiniaturized());
  EXPECT_EQ(panel.contentSize(), (Size{462, 662}));
  EXPECT_EQ(panel.visibleArea(), screen_) << "without a window manager: the whole screen";

  GtkWidget* strip = panel.dragStrip();
  EXPECT_TRUE(gtk_widget_get_visible(strip));
  EXPECT_STREQ(gtk_widget_get_tooltip_text(strip), WindowDragStrip::kToolTip);
  EXPECT_FALSE(gtk_widget_get_visible(panel.privacyShield()));
}

TEST_F(PanelWindowTest, PositionsAreMirroredAndTheTopLeftCornerStaysOnResize) {
  GtkPanelWindow panel(delegate_, nullptr, nullptr, "Zindle", {462, 662});
  panel.setFrameOrigin({100, 50});
  const int top = static_cast<int>(desktopHeight_) - 50 - 662;
  showAt(panel, 100, top);
  EXPECT_EQ(panel.frame(), (Rect{100, 50, 462, 662}));
  EXPECT_TRUE(panel.isVisible());
  const int resizesWhenShown = delegate_.resizes;

  // A size the controller sets is reported at once; the sizes the window passes
  // through on the way are reported as they arrive, and the last is the one set.
  panel.setMinimumContentSize({720, 662});
  panel.setContentSize({720, 700});
  EXPECT_EQ(delegate_.resizes, resizesWhenShown + 1);
  EXPECT_EQ(panel.contentSize(), (Size{720, 700}));
  ASSERT_TRUE(spinUntil([&] {
    GdkWindow* window = gtk_widget_get_window(panel.window());
    return gdk_window_get_width(window) == 720 && gdk_window_get_height(window) == 700;
  }));
  spinFor(100ms);
  EXPECT_EQ(panel.contentSize(), (Size{720, 700}));
  EXPECT_EQ(positionOf(panel), std::pair(100, top));
  EXPECT_EQ(panel.frame(), (Rect{100, 50 - 38, 720, 700}));

  // One made elsewhere, as by the user, is reported when it arrives.
  const int resizesBefore = delegate_.resizes;
  gtk_window_resize(GTK_WINDOW(panel.window()), 800, 700);
  ASSERT_TRUE(spinUntil([&] { return panel.contentSize() == Size{800, 700}; }));
  EXPECT_EQ(delegate_.resizes, resizesBefore + 1);

  // Below the minimum the size stays at the minimum.
  panel.setContentSize({300, 300});
  EXPECT_EQ(panel.contentSize(), (Size{720, 662}));
  // The X server answers the earlier resize and this one in turn; a slow one may
  // still be on its way.
  ASSERT_TRUE(spinUntil([&] {
    GdkWindow* window = gtk_widget_get_window(panel.window());
    return gdk_window_get_width(window) == 720 && gdk_window_get_height(window) == 662 &&
           panel.contentSize() == Size{720, 662};
  }));

  // Hidden and shown again, it comes back where it was.
  panel.setFrameOrigin({300, 80});
  const Rect moved = panel.frame();
  panel.orderOut();
  EXPECT_FALSE(panel.isVisible());
  spinFor(100ms);
  panel.makeKeyAndOrderFront();
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(panel.window()); }));
  spinFor(100ms);
  EXPECT_EQ(panel.frame(), moved);
  EXPECT_EQ(positionOf(panel),
            std::pair(300, static_cast<int>(desktopHeight_ - 80 - moved.height)));
}

TEST_F(PanelWindowTest, TheStripLiesAlongTheTopEdgeAndDragsTheWindow) {
  GtkPanelWindow panel(delegate_, nullptr, nullptr, "Zindle", {462, 662});
  panel.setDragStripFrame(WindowDragStrip::dragFrame({0, 0, 462, 662}, 462));
  panel.setFrameOrigin({200, 100});
  const int top = static_cast<int>(desktopHeight_) - 100 - 662;
  showAt(panel, 200, top);
  ASSERT_TRUE(spinUntil([&] {
    return placeIn(panel.dragStrip(), panel.content()) == GdkRectangle{80, 0, 370, 28};
  }));

  // Pressing the strip and moving the pointer moves the panel with it; the press
  // needs no click to activate the window first.
  // Each step waits for the one before, as the machine may be busy.
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  Display* x = gdk_x11_display_get_xdisplay(display);
  XTestFakeMotionEvent(x, -1, 200 + 200, top + 10, CurrentTime);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XFlush(x);
  ASSERT_TRUE(spinUntil([&] { return gdk_display_device_is_grabbed(display, pointer); }))
      << "the press on the strip started no drag";
  XTestFakeMotionEvent(x, -1, 200 + 200 + 60, top + 10 + 40, CurrentTime);
  XFlush(x);
  EXPECT_TRUE(spinUntil([&] { return positionOf(panel) == std::pair(260, top + 40); }))
      << positionOf(panel).first << ", " << positionOf(panel).second;
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  XFlush(x);
  EXPECT_TRUE(spinUntil([&] {
    return panel.frame() == Rect{260, 60, 462, 662};
  })) << "the panel knows where it went";

  // Hidden for the settings view; the shield covers the whole content when shown.
  panel.setDragStripHidden(true);
  EXPECT_FALSE(gtk_widget_get_visible(panel.dragStrip()));
  panel.showPrivacyShield();
  ASSERT_TRUE(spinUntil([&] {
    return placeIn(panel.privacyShield(), panel.content()) == GdkRectangle{0, 0, 462, 662};
  }));
  panel.hidePrivacyShield();
  EXPECT_FALSE(gtk_widget_get_visible(panel.privacyShield()));
}

TEST_F(PanelWindowTest, ClosingAsksTheDelegateAndNeverDestroys) {
  GtkPanelWindow panel(delegate_, nullptr, nullptr, "Zindle", {462, 662});
  panel.makeKeyAndOrderFront();
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(panel.window()); }));

  gtk_window_close(GTK_WINDOW(panel.window()));
  ASSERT_TRUE(spinUntil([&] { return delegate_.closeRequests == 1; }));
  EXPECT_TRUE(panel.isVisible()) << "the delegate kept it";

  delegate_.allowClose = true;
  gtk_window_close(GTK_WINDOW(panel.window()));
  ASSERT_TRUE(spinUntil([&] { return delegate_.closeRequests == 2; }));
  EXPECT_FALSE(panel.isVisible());
  EXPECT_TRUE(GTK_IS_WINDOW(panel.window())) << "hidden, not destroyed";
  panel.makeKeyAndOrderFront();
  EXPECT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(panel.window()); }));
}

// The window's _NET_WM_DESKTOP: 0xFFFFFFFF asks for every desktop; nothing when unset.
std::optional<unsigned long> desktopOf(GtkWidget* window) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  Display* x = GDK_WINDOW_XDISPLAY(gdk);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<unsigned long> desktop;
  if (XGetWindowProperty(x, GDK_WINDOW_XID(gdk), XInternAtom(x, "_NET_WM_DESKTOP", False), 0, 1,
                         False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data) {
    if (count == 1)
      desktop = *reinterpret_cast<const unsigned long*>(data) & 0xFFFFFFFF; // Xlib's longs
    XFree(data);
  }
  return desktop;
}

// What a window manager such as Openbox does: on every desktop is its _NET_WM_DESKTOP
// alone, and a withdrawn window loses both properties.
TEST_F(PanelWindowTest, ThePanelStaysOnEveryDesktopAfterAHideAndShow) {
  GtkPanelWindow panel(delegate_, nullptr, nullptr, "Zindle", {462, 662});
  GdkWindow* gdk = nullptr;
  Display* x = nullptr;
  const auto setProperty = [&](const char* name, const std::vector<Atom>& atoms) {
    XChangeProperty(x, GDK_WINDOW_XID(gdk), XInternAtom(x, name, False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
  };
  constexpr unsigned long kEveryDesktop = 0xFFFFFFFF;

  panel.makeKeyAndOrderFront();
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(panel.window()); }));
  gdk = gtk_widget_get_window(panel.window());
  x = GDK_WINDOW_XDISPLAY(gdk);
  EXPECT_EQ(desktopOf(panel.window()), kEveryDesktop);
  setProperty("_NET_WM_STATE", {XInternAtom(x, "_NET_WM_STATE_ABOVE", False)});
  XSync(x, False);
  spinFor(100ms);

  panel.orderOut();
  ASSERT_TRUE(spinUntil([&] { return !gtk_widget_get_mapped(panel.window()); }));
  for (const char* property : {"_NET_WM_STATE", "_NET_WM_DESKTOP"})
    XDeleteProperty(x, GDK_WINDOW_XID(gdk), XInternAtom(x, property, False));
  XSync(x, False);
  spinFor(100ms);

  panel.makeKeyAndOrderFront();
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(panel.window()); }));
  EXPECT_EQ(desktopOf(panel.window()), kEveryDesktop);
}

struct IdleDelegate : WebViewDelegate {
  void userContentController(const ScriptMessage&, ScriptReplyHandler reply) override {
    reply(Json(true), std::nullopt);
  }
  NavigationPolicy decidePolicyForNavigation(const NavigationAction&) override {
    return NavigationPolicy::allow;
  }
  void createWebView(const NavigationAction&) override {}
  void webProcessTerminated() override {}
};

TEST_F(PanelWindowTest, TheWebViewSitsOverTheGlassLayerAndOutlivesThePanel) {
  test::FakePlatform fakes;
  WebKitViews views;
  IdleDelegate webDelegate;
  auto web = views.makeWebView(webDelegate, std::nullopt);
  GtkWidget* widget = dynamic_cast<WebKitView&>(*web).widget();
  {
    GtkPanelWindows panels(nullptr);
    auto made = panels.makePanel(delegate_, web.get(), "Zindle", {462, 662});
    auto& panel = dynamic_cast<GtkPanelWindow&>(*made);
    EXPECT_EQ(gtk_widget_get_parent(widget), panel.content());
    // Back to front: the glass layer, the web view, the shield, the strip.
    GList* list = gtk_container_get_children(GTK_CONTAINER(panel.content()));
    std::vector<GtkWidget*> order;
    for (GList* it = list; it; it = it->next)
      order.push_back(GTK_WIDGET(it->data));
    g_list_free(list);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], panel.glassLayer());
    EXPECT_EQ(order[1], widget);
    EXPECT_EQ(order[2], panel.privacyShield());
    EXPECT_EQ(order[3], panel.dragStrip());

    panel.makeKeyAndOrderFront();
    ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_allocated_width(widget) == 462; }));
  }
  ASSERT_EQ(gtk_widget_get_parent(widget), nullptr);

  // Still whole: it shows a page in another window.
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), widget);
  gtk_widget_show_all(window);
  dynamic_cast<WebKitView&>(*web).loadUri(test::fixturePageUrl());
  bool ran = false;
  ASSERT_TRUE(spinUntil([&] { return !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(widget)); }));
  web->evaluateScript("document.title", [&] { ran = true; });
  EXPECT_TRUE(spinUntil([&] { return ran; }));
  gtk_container_remove(GTK_CONTAINER(window), widget);
  gtk_widget_destroy(window);
}

} // namespace
} // namespace zindle::panel_window_test
