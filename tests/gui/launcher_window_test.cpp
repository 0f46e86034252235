// The launcher on a real display without a window manager: the button as it shows on
// screen in every theme (screenshots are written beside the test), the window's
// hints, an XTest drag that lands in the key file, the real panel toggled by a click
// and by the assistive action, glass patches painted along their outlines, and
// interface sounds played through GStreamer into a fake sink.
#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "launcher/glass_background.h"
#include "launcher/launcher_controller.h"
#include "launcher/launcher_theme.h"
#include "launcher/orb.h"
#include "platform/linux/gdk_screens.h"
#include "platform/linux/glib_scheduler.h"
#include "platform/linux/gst_sound_clips.h"
#include "platform/linux/gtk_launcher_window.h"
#include "platform/linux/gtk_menus.h"
#include "platform/linux/gtk_panel_window.h"
#include "platform/linux/key_file_defaults.h"
#include "platform/linux/system_clock.h"
#include "support/fake_platform.h"
#include "support/gui_loop.h"
#include "support/print_geometry.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>

// Xlib's macros (None, Bool, ...) must come after the test framework's names.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace zindle::launcher_window_test {
namespace {

using namespace std::chrono_literals;
using test::spinFor;
using test::spinUntil;

struct Rgb {
  int r, g, b;
};

// Within a few steps of `want` in every channel.
::testing::AssertionResult near(Rgb got, Rgb want, int tolerance = 6) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << got.r << ", " << got.g << ", " << got.b << ") is not (" << want.r << ", "
         << want.g << ", " << want.b << ")";
}

// A delegate that hands everything to the button and counts what it painted.
struct Painting : LauncherWindowDelegate {
  explicit Painting(Orb& orb) : orb(orb) {}
  void mouseDown(Point p) override { orb.mouseDown(p); }
  void mouseDragged(Point p) override { orb.mouseDragged(p); }
  void mouseUp(Point p) override { orb.mouseUp(p); }
  void rightMouseDown() override { orb.rightMouseDown(); }
  bool accessibilityPerformPress() override { return orb.accessibilityPerformPress(); }
  void draw(LauncherCanvas& canvas) override {
    ++draws;
    orb.draw(canvas);
  }
  Orb& orb;
  int draws = 0;
};

class LauncherWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  void SetUp() override {
    ASSERT_TRUE(GDK_IS_X11_DISPLAY(gdk_display_get_default())) << "these tests run on X";
    display_ = gdk_display_get_default();
    x_ = gdk_x11_display_get_xdisplay(display_);
  }

  // A button in its own window at the desktop's top-left point (left, top).
  struct Shown {
    std::unique_ptr<Orb> orb;
    std::unique_ptr<Painting> painting;
    std::unique_ptr<GtkLauncherWindow> window;
  };
  Shown show(int left, int top, UserDefaults& defaults) {
    Shown s;
    s.orb = std::make_unique<Orb>(Orb::Services{scheduler_, clock_, defaults, screens_, windows_});
    s.painting = std::make_unique<Painting>(*s.orb);
    s.window = std::make_unique<GtkLauncherWindow>(*s.painting, Size{68, 68});
    s.orb->setWindow(s.window.get());
    const double height = desktopHeight(display_);
    s.window->setFrameOrigin({static_cast<double>(left), height - top - 68});
    s.window->orderFrontRegardless();
    EXPECT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(s.window->window()); }));
    return s;
  }

  // The theme's images from the application's resources, as the controller loads them.
  void applyTheme(Orb& orb, const std::string& theme, bool withImages) {
    const LauncherImageNames names = launcherImageNames(theme, FrostColor::blue);
    const auto load = [&](const std::string& name) -> std::shared_ptr<LauncherImage> {
      if (!withImages || name.empty())
        return nullptr;
      return windows_.loadImage(test::appResources() / (name + ".png"));
    };
    auto image = load(names.image);
    if (withImages) {
      EXPECT_NE(image, nullptr) << names.image;
    }
    auto pressed = load(names.pressedImage);
    auto open = load(names.openImage);
    orb.setImages(std::move(image), std::move(pressed), std::move(open));
    orb.setTheme(theme);
  }

  // What the screen shows at the window, once a paint that drew it since `draws`
  // has ended: its drawing reaches the window only as the paint ends.
  GdkPixbuf* capture(Shown& s, int drawsBefore, const std::string& name) {
    struct Watch {
      const Painting* painting;
      int drawsBefore;
      bool painted = false;
    } watch{s.painting.get(), drawsBefore};
    GdkFrameClock* clock = gtk_widget_get_frame_clock(s.window->window());
    const gulong id =
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Watch* w) {
                                   w->painted = w->painted || w->painting->draws > w->drawsBefore;
                                 }),
                                 &watch);
    EXPECT_TRUE(spinUntil([&] { return watch.painted; }));
    g_signal_handler_disconnect(clock, id);
    gdk_display_sync(display_);
    int left = 0, top = 0;
    gdk_window_get_origin(gtk_widget_get_window(s.window->window()), &left, &top);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), left, top, 68, 68);
    const std::filesystem::path folder = ZINDLE_SCREENSHOTS;
    std::filesystem::create_directories(folder);
    gdk_pixbuf_save(shot, (folder / (name + ".png")).c_str(), "png", nullptr, nullptr);
    return shot;
  }

  static Rgb pixel(GdkPixbuf* shot, int x, int y) {
    const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) +
                      x * gdk_pixbuf_get_n_channels(shot);
    return {p[0], p[1], p[2]};
  }

  GdkDisplay* display_ = nullptr;
  Display* x_ = nullptr;
  GLibScheduler scheduler_;
  SystemClock clock_;
  GdkScreens screens_;
  GtkLauncherWindows windows_;
  test::InMemoryDefaults defaults_;
};

TEST_F(LauncherWindowTest, EveryThemeOnScreenWithItsPendingDot) {
  // The dot's middle is 14 points from the top and 54 from the left (cairo y 8 to 20).
  struct Case {
    std::string theme;
    bool images;
    Rgb dot;
  };
  const Case cases[] = {
      {"mono", true, {255, 255, 255}}, {"pink", true, {255, 45, 85}},
      {"frost", true, {85, 85, 85}},   {"mochi", true, {255, 45, 85}},
      {"retro", true, {217, 166, 56}},
  };
  Shown s = show(100, 100, defaults_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme);
    applyTheme(*s.orb, c.theme, c.images);
    s.orb->setPending(true);
    s.orb->setExpanded(false, false);
    GdkPixbuf* shot = capture(s, s.painting->draws, "launcher-" + c.theme + "-pending");
    EXPECT_TRUE(near(pixel(shot, 54, 14), c.dot));
    g_object_unref(shot);
  }

  // Frost open, without the dot: the open image (a cross) shows where the closed one
  // had the bar of its plus.
  applyTheme(*s.orb, "frost", true);
  s.orb->setPending(false);
  s.orb->setExpanded(false, false);
  GdkPixbuf* closed = capture(s, s.painting->draws, "launcher-frost-closed");
  s.orb->setExpanded(true, false);
  GdkPixbuf* open = capture(s, s.painting->draws, "launcher-frost-open");
  const Rgb plusArm = pixel(closed, 24, 34);
  const Rgb sameSpotOpen = pixel(open, 24, 34);
  EXPECT_LT(plusArm.r + plusArm.g + plusArm.b, sameSpotOpen.r + sameSpotOpen.g + sameSpotOpen.b)
      << "the dark arm of the plus is gone when open";
  g_object_unref(closed);
  g_object_unref(open);
}

TEST_F(LauncherWindowTest, FallbacksWithoutImages) {
  Shown s = show(200, 100, defaults_);
  applyTheme(*s.orb, "mono", false);
  GdkPixbuf* mono = capture(s, s.painting->draws, "launcher-mono-fallback");
  EXPECT_TRUE(near(pixel(mono, 12, 34), {48, 48, 48})) << "the grey square, 7 points in";
  g_object_unref(mono);

  // Pink at 0.65 over the window's black (no compositor here).
  applyTheme(*s.orb, "retro", false);
  GdkPixbuf* retro = capture(s, s.painting->draws, "launcher-retro-fallback");
  EXPECT_TRUE(near(pixel(retro, 34, 34), {166, 29, 55}));
  g_object_unref(retro);
}

TEST_F(LauncherWindowTest, AFloatingUtilityWindowThatNeverTakesTheFocus) {
  Shown s = show(300, 100, defaults_);
  Window xid = GDK_WINDOW_XID(gtk_widget_get_window(s.window->window()));
  const auto atomsOf = [&](const char* property) {
    std::set<std::string> names;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x_, xid, XInternAtom(x_, property, False), 0, 64, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
      for (unsigned long i = 0; i < count; ++i) {
        char* name = XGetAtomName(x_, reinterpret_cast<Atom*>(data)[i]);
        names.insert(name);
        XFree(name);
      }
      XFree(data);
    }
    return names;
  };
  const auto state = atomsOf("_NET_WM_STATE");
  for (const char* expected : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
                               "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
    EXPECT_TRUE(state.contains(expected)) << expected;
  EXPECT_TRUE(atomsOf("_NET_WM_WINDOW_TYPE").contains("_NET_WM_WINDOW_TYPE_UTILITY"));
  XWMHints* hints = XGetWMHints(x_, xid);
  ASSERT_NE(hints, nullptr);
  EXPECT_TRUE(hints->flags & InputHint);
  EXPECT_FALSE(hints->input);
  XFree(hints);
  EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(s.window->window())));

  // Assistive technology sees a push button named by the label, with a click action.
  s.orb->setExpanded(false, false);
  AtkObject* button = gtk_widget_get_accessible(s.window->button());
  EXPECT_EQ(atk_object_get_role(button), ATK_ROLE_PUSH_BUTTON);
  EXPECT_STREQ(atk_object_get_name(button), kOrbOpenLabel);
  ASSERT_TRUE(ATK_IS_ACTION(button));
  EXPECT_STREQ(atk_action_get_name(ATK_ACTION(button), 0), "click");
}

TEST_F(LauncherWindowTest, AnXTestDragMovesTheWindowAndStoresThePlace) {
  test::TempDir home;
  KeyFileDefaults defaults(home / "zindle" / "defaults.conf");
  Shown s = show(400, 300, defaults);
  applyTheme(*s.orb, "mono", true);
  int clicks = 0;
  s.orb->activate = [&] { ++clicks; };

  XTestFakeMotionEvent(x_, -1, 434, 334, CurrentTime);
  XTestFakeButtonEvent(x_, 1, True, CurrentTime);
  XFlush(x_);
  ASSERT_TRUE(spinUntil([&] { return s.orb->interaction().isPressed; }));
  for (int step = 1; step <= 4; ++step) {
    XTestFakeMotionEvent(x_, -1, 434 + 30 * step, 334 + 20 * step, CurrentTime);
    XFlush(x_);
    spinFor(20ms);
  }
  XTestFakeButtonEvent(x_, 1, False, CurrentTime);
  XFlush(x_);
  ASSERT_TRUE(spinUntil([&] { return defaults.number("orbX").has_value(); }));
  EXPECT_EQ(clicks, 0);
  const double height = desktopHeight(display_);
  EXPECT_EQ(s.window->frame(), (Rect{520, height - 380 - 68, 68, 68}));

  KeyFileDefaults reread(home / "zindle" / "defaults.conf");
  EXPECT_EQ(reread.number("orbX"), 520);
  EXPECT_EQ(reread.number("orbY"), height - 380 - 68);

  // A press and release in place is a click, and stores nothing new.
  XTestFakeMotionEvent(x_, -1, 554, 414, CurrentTime);
  XTestFakeButtonEvent(x_, 1, True, CurrentTime);
  XTestFakeButtonEvent(x_, 1, False, CurrentTime);
  XFlush(x_);
  EXPECT_TRUE(spinUntil([&] { return clicks == 1; }));
}

// The controller with the real panel, launcher and menus (the page is left out): a
// click on the launcher hides the shown panel, the assistive action shows it again,
// and a right click opens the status menu.
TEST_F(LauncherWindowTest, ClickAndAssistiveActionToggleTheRealPanel) {
  test::FakePlatform fakes;
  GtkPanelWindows panels(nullptr);
  GtkLauncherWindows launchers;
  GdkScreens screens;
  GtkMenus menus(nullptr);
  fakes.panelWindows = &panels;
  fakes.menus = &menus;
  const Platform p = fakes.platform();
  AppDelegate app(Platform{
      .application = p.application,
      .mainQueue = p.mainQueue,
      .scheduler = p.scheduler,
      .clock = p.clock,
      .defaults = p.defaults,
      .bundle = p.bundle,
      .alerts = p.alerts,
      .folders = p.folders,
      .keychain = p.keychain,
      .fileSystem = p.fileSystem,
      .webViews = p.webViews,
      .panelWindows = p.panelWindows,
      .workspace = p.workspace,
      .pasteboard = p.pasteboard,
      .fileDialogs = p.fileDialogs,
      .launcherWindows = launchers,
      .screens = screens,
      .soundClips = p.soundClips,
      .menus = p.menus,
      .systemEvents = p.systemEvents,
      .notifications = p.notifications,
      .makeSerialQueue = p.makeSerialQueue,
      .authenticator = p.authenticator,
      .cardWindowViews = p.cardWindowViews,
      .mediaDecoder = p.mediaDecoder,
      .sheets = p.sheets,
      .http = p.http,
      .appcast = p.appcast,
      .exchangeRatesHttp = p.exchangeRatesHttp,
  });
  app.applicationDidFinishLaunching();
  PanelWindow& panel = *app.panel().state().window;
  auto& launcher = dynamic_cast<GtkLauncherWindow&>(*app.launcher().state().floating);
  ASSERT_TRUE(
      spinUntil([&] { return gtk_widget_get_mapped(launcher.window()) && panel.isVisible(); }));
  // The default place: 88 points in from the right, centred on the 1280 x 800 screen.
  EXPECT_EQ(launcher.frame(), (Rect{1192, 366, 68, 68}));

  XTestFakeMotionEvent(x_, -1, 1192 + 34, 800 - 366 - 34, CurrentTime);
  XTestFakeButtonEvent(x_, 1, True, CurrentTime);
  XTestFakeButtonEvent(x_, 1, False, CurrentTime);
  XFlush(x_);
  ASSERT_TRUE(spinUntil([&] { return !panel.isVisible(); })) << "the click hid the panel";
  EXPECT_FALSE(app.launcher().state().orb->disclosure().expanded);

  AtkObject* button = gtk_widget_get_accessible(launcher.button());
  ASSERT_TRUE(atk_action_do_action(ATK_ACTION(button), 0));
  ASSERT_TRUE(spinUntil([&] { return panel.isVisible(); })) << "the action showed it";
  EXPECT_TRUE(app.launcher().state().orb->disclosure().expanded);
  EXPECT_STREQ(atk_object_get_name(button), kOrbCloseLabel);

  // A right click opens the status menu at the pointer.
  XTestFakeMotionEvent(x_, -1, 1192 + 34, 800 - 366 - 34, CurrentTime);
  XTestFakeButtonEvent(x_, 3, True, CurrentTime);
  XTestFakeButtonEvent(x_, 3, False, CurrentTime);
  XFlush(x_);
  GtkWidget* shown = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* it = toplevels; it; it = it->next) {
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(it->data));
      if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child))
        shown = child;
    }
    g_list_free(toplevels);
    return shown != nullptr;
  })) << "the launcher's menu is up";
  GList* items = gtk_container_get_children(GTK_CONTAINER(shown));
  // The update items first (disabled: this build has no update host), then the menu's own.
  ASSERT_EQ(g_list_length(items), 9u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items->data)), "Zindle 1.0.0 (1)");
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(items->data)));
  EXPECT_TRUE(GTK_IS_CHECK_MENU_ITEM(g_list_nth_data(items, 2)));
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(g_list_nth_data(items, 4))), "Zindle 열기");
  g_list_free(items);
  gdk_display_sync(display_);
  spinFor(100ms);
  GdkWindow* menuWindow = gtk_widget_get_window(gtk_widget_get_toplevel(shown));
  int left = 0, top = 0;
  gdk_window_get_origin(menuWindow, &left, &top);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), left, top,
                                               gdk_window_get_width(menuWindow),
                                               gdk_window_get_height(menuWindow));
  ASSERT_NE(shot, nullptr);
  std::filesystem::create_directories(ZINDLE_SCREENSHOTS);
  gdk_pixbuf_save(shot, (std::filesystem::path(ZINDLE_SCREENSHOTS) / "launcher-menu.png").c_str(),
                  "png", nullptr, nullptr);
  g_object_unref(shot);
  gtk_menu_popdown(GTK_MENU(shown));
}

TEST_F(LauncherWindowTest, GlassPatchesArePaintedAlongTheirOutlines) {
  struct NoDelegate : PanelWindowDelegate {
    void windowDidResize() override {}
    void windowDidMiniaturize() override {}
    void windowDidDeminiaturize() override {}
    bool windowShouldClose() override { return false; }
  } delegate;
  GtkPanelWindow panel(delegate, nullptr, nullptr, "Zindle", {462, 662});
  GlassBackground glass([&] { return panel.addGlassPatch(); },
                        [&] { return panel.contentSize().height; });
  panel.makeKeyAndOrderFront();
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(panel.window()); }));
  // Top-left page coordinates: 20 in, 30 down, 200 x 100, corners of 20. One region
  // is far larger than the panel; only its visible part is painted.
  glass.update(
      {{"theme", "frost"},
       {"regions",
        {{{"x", 20}, {"y", 30}, {"width", 200}, {"height", 100}, {"radii", {20, 20, 20, 20}}},
         {{"x", -5000}, {"y", 400}, {"width", 10000}, {"height", 10000}}}}});
  ASSERT_EQ(glass.patchCount(), 2u);

  GtkWidget* layer = panel.glassLayer();
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_allocated_height(layer) == 662; }));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 462, 662);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(layer, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const auto alpha = [&](int x, int y) {
    return cairo_image_surface_get_data(
        surface)[y * cairo_image_surface_get_stride(surface) + x * 4 + 3];
  };
  EXPECT_GT(alpha(120, 80), 100) << "inside the patch";
  EXPECT_EQ(alpha(21, 31), 0) << "cut off by the rounded corner";
  EXPECT_EQ(alpha(300, 80), 0) << "beside it";
  EXPECT_GT(alpha(100, 600), 100) << "the large patch, clipped to the panel";
  cairo_surface_write_to_png(
      surface, (std::filesystem::path(ZINDLE_SCREENSHOTS) / "glass-layer.png").c_str());
  cairo_surface_destroy(surface);

  // The glass never takes a click: the layer selects no pointer events.
  EXPECT_FALSE(gtk_widget_get_events(layer) & (GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK));
  glass.update({{"theme", "mono"}});
  EXPECT_EQ(glass.patchCount(), 0u);
}

TEST_F(LauncherWindowTest, AClipPlaysRestartsAndChangesVolumeInAFakeSink) {
  GstSoundClips clips("fakesink sync=true");
  const auto swish = test::appResources() / "themes/frost/launcher-swish.wav";
  auto clip = clips.load(swish);
  ASSERT_NE(clip, nullptr);
  clip->setVolume(0.8f);
  clip->setCurrentTime(0);
  // play() gives up after a short wait for the pipeline; a loaded machine may need a second try.
  const auto playSoon = [&] { return spinUntil([&] { return clip->play(); }, 5s); };
  ASSERT_TRUE(playSoon());
  EXPECT_TRUE(spinUntil([&] { return clip->currentTime() >= 0.1; }, 5s));
  clip->setVolume(0.3f);
  EXPECT_FLOAT_EQ(clip->volume(), 0.3f);
  EXPECT_GT(clip->currentTime(), 0.05) << "a volume change does not interrupt it";

  clip->setCurrentTime(0);
  EXPECT_LT(clip->currentTime(), 0.1) << "back at the start";
  EXPECT_TRUE(spinUntil([&] { return clip->currentTime() >= 0.05; }, 5s)) << "and playing";
  EXPECT_TRUE(clip->stop());
  // Played to its end, it plays again from the start.
  ASSERT_TRUE(playSoon());
  spinFor(400ms);
  ASSERT_TRUE(playSoon());

  EXPECT_EQ(clips.load(test::appResources() / "themes/mono/none.wav"), nullptr);
  EXPECT_EQ(clips.load(test::appResources() / "keycap.png"), nullptr) << "not a sound";
  GstSoundClips broken("no-such-sink-element");
  auto silent = broken.load(swish);
  EXPECT_TRUE(silent == nullptr || !silent->play());
}

} // namespace
} // namespace zindle::launcher_window_test
