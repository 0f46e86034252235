// The drop zone on a real display, dragged onto through the X test extension from a
// source offering "text/uri-list": exactly one local file is taken and highlighted
// on the way; two files, a web address, a zone without onFile and a cleared zone
// refuse without a highlight.
#include "support/gui_loop.h"
#include "windows/attachment_drop_zone_gtk.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

// Xlib's macros (None, Bool, ...) must come after the test framework's names.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace zindle::attachment_drop_zone_gtk_test {
namespace {

using namespace std::chrono_literals;
using test::spinFor;
using test::spinUntil;

// Makes a real pointer drag between two windows of this process and watches how the zone reacts. A
// test fills `offered`, then drag() presses on the source button, moves in steps and releases over
// the zone. GTK asks dragDataGet for the URIs along the way, and an accepted file reaches
// `dropped` through onFile. The list is global because the callback is connected with null user
// data.
std::vector<std::string> offered;

void dragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  std::vector<gchar*> uris;
  for (std::string& uri : offered)
    uris.push_back(uri.data());
  // GTK finds the end of the array by this null. The array borrows the strings' buffers, which
  // need to live only until the call below returns.
  uris.push_back(nullptr);
  gtk_selection_data_set_uris(data, uris.data());
}

// Gives root window coordinates, which the fake motion events need. A window origin of (500, 200)
// with a 400 by 260 allocation at (0, 0) gives (700, 330). The widget must be realized, or it has
// no GdkWindow to ask.
std::pair<int, int> centreOf(GtkWidget* widget) {
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  return {x + allocation.x + allocation.width / 2, y + allocation.y + allocation.height / 2};
}

class DropZoneGtkTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  void SetUp() override {
    // The fake input goes through Xlib, so another GDK backend cannot run these tests.
    ASSERT_TRUE(GDK_IS_X11_DISPLAY(gdk_display_get_default()));
    sourceWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    source = gtk_button_new_with_label("drag me");
    static GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    gtk_drag_source_set(source, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
    g_signal_connect(source, "drag-data-get", G_CALLBACK(dragDataGet), nullptr);
    gtk_container_add(GTK_CONTAINER(sourceWindow), source);
    gtk_window_move(GTK_WINDOW(sourceWindow), 50, 50);
    gtk_window_set_default_size(GTK_WINDOW(sourceWindow), 120, 60);

    zoneWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    widget = AttachmentDropZoneWidget::create(zone);
    gtk_container_add(GTK_CONTAINER(zoneWindow), widget);
    gtk_window_move(GTK_WINDOW(zoneWindow), 500, 200);
    gtk_window_set_default_size(GTK_WINDOW(zoneWindow), 400, 260);
    gtk_widget_show_all(sourceWindow);
    gtk_widget_show_all(zoneWindow);
    // Positions are read from the GdkWindows later, so both widgets have to be mapped first.
    ASSERT_TRUE(
        spinUntil([&] { return gtk_widget_get_mapped(source) && gtk_widget_get_mapped(widget); }));
    spinFor(100ms);
  }

  // The windows go while `zone`, from which the widget was created, still exists.
  void TearDown() override {
    gtk_widget_destroy(sourceWindow);
    gtk_widget_destroy(zoneWindow);
    spinFor(50ms);
  }

  // Drags from the source to the zone's centre; whether the zone was highlighted
  // while the pointer rested over it.
  bool drag() {
    Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    const auto [fromX, fromY] = centreOf(source);
    const auto [toX, toY] = centreOf(widget);
    XTestFakeMotionEvent(x, -1, fromX, fromY, CurrentTime);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XFlush(x);
    spinFor(50ms);
    // GTK starts a drag only after the pointer has moved some way with the button down, so the
    // path is made of small moves. Multiplying before dividing makes step 12 land exactly on the
    // target.
    for (int step = 1; step <= 12; ++step) {
      XTestFakeMotionEvent(x, -1, fromX + (toX - fromX) * step / 12,
                           fromY + (toY - fromY) * step / 12, CurrentTime);
      XFlush(x);
      spinFor(25ms);
    }
    // A last small move inside the zone gives it one more motion event after the pointer has
    // arrived.
    XTestFakeMotionEvent(x, -1, toX + 3, toY + 3, CurrentTime);
    XFlush(x);
    // Sampled before the release, because the drop ends the highlight. A zone that refuses uses up
    // the whole second.
    const bool lit = spinUntil([&] { return AttachmentDropZoneWidget::highlighted(widget); }, 1s);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XFlush(x);
    spinFor(300ms);
    return lit;
  }

  NativeAttachmentDropZone zone{false};
  GtkWidget* sourceWindow = nullptr;
  GtkWidget* source = nullptr;
  GtkWidget* zoneWindow = nullptr;
  GtkWidget* widget = nullptr;
  std::vector<std::filesystem::path> dropped;
};

TEST_F(DropZoneGtkTest, OneLocalFileIsTaken) {
  zone.onFile = [&](const std::filesystem::path& path) { dropped.push_back(path); };
  offered = {"file:///tmp/report%20v2.pdf"};
  EXPECT_TRUE(drag()) << "highlighted while over the zone";
  EXPECT_TRUE(spinUntil([&] { return !dropped.empty(); }));
  // The %20 of the URI has become a space in the path.
  EXPECT_EQ(dropped, std::vector<std::filesystem::path>{"/tmp/report v2.pdf"});
  EXPECT_FALSE(AttachmentDropZoneWidget::highlighted(widget));
}

TEST_F(DropZoneGtkTest, EverythingElseIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> uris;
    bool withOnFile;
    bool cleared;
  };
  const Case cases[] = {
      {"two files", {"file:///tmp/a", "file:///tmp/b"}, true, false},
      {"a web address", {"https://example.com/a.pdf"}, true, false},
      {"no onFile", {"file:///tmp/a"}, false, false},
      {"cleared", {"file:///tmp/a"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the onFile of the case before, so that "no onFile" really starts without one.
    zone.clear();
    if (c.withOnFile)
      zone.onFile = [&](const std::filesystem::path& path) { dropped.push_back(path); };
    if (c.cleared)
      zone.clear();
    offered = c.uris;
    EXPECT_FALSE(drag());
    // `dropped` is not emptied between cases: one wrong drop fails its own case and those after
    // it.
    EXPECT_TRUE(dropped.empty());
  }
}

} // namespace
} // namespace zindle::attachment_drop_zone_gtk_test
