#include "platform/linux/gtk_panel_window.h"

#include "launcher/window_drag_strip.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/webkit_web_view.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace zindle {
namespace {

constexpr const char* kShieldStyle =
    ".zindle-privacy-shield { background-color: @theme_bg_color; }";

int pixels(double value) {
  return static_cast<int>(std::lround(value));
}

// The bottom edge of the lowest monitor: the line screen positions are mirrored in.
double desktopHeight(GdkDisplay* display) {
  double bottom = 0;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    bottom = std::max(bottom, static_cast<double>(area.y) + area.height);
  }
  return bottom;
}

GtkWidget* layer(GtkWidget* widget) {
  gtk_widget_set_halign(widget, GTK_ALIGN_FILL);
  gtk_widget_set_valign(widget, GTK_ALIGN_FILL);
  return widget;
}

} // namespace

struct GtkPanelWindow::Signals {
  static gboolean deleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkPanelWindow*>(data);
    if (self->delegate_.windowShouldClose())
      gtk_widget_hide(self->window_);
    return TRUE; // never destroyed
  }

  static gboolean configureEvent(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* self = static_cast<GtkPanelWindow*>(data);
    self->topLeft_ = {static_cast<double>(event->x), static_cast<double>(event->y)};
    const Size size = {static_cast<double>(event->width), static_cast<double>(event->height)};
    if (size != self->size_) {
      self->size_ = size;
      self->delegate_.windowDidResize();
    }
    return FALSE;
  }

  static gboolean windowStateEvent(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<GtkPanelWindow*>(data);
    if (!(event->changed_mask & GDK_WINDOW_STATE_ICONIFIED))
      return FALSE;
    const bool iconified = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    if (iconified == self->miniaturized_)
      return FALSE;
    self->miniaturized_ = iconified;
    if (iconified)
      self->delegate_.windowDidMiniaturize();
    else
      self->delegate_.windowDidDeminiaturize();
    return FALSE;
  }

  static gboolean draw(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
  }

  static gboolean childPosition(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* allocation,
                                gpointer data) {
    auto* self = static_cast<GtkPanelWindow*>(data);
    if (child != self->strip_)
      return FALSE;
    gtk_widget_get_preferred_size(child, nullptr, nullptr);
    const double height = gtk_widget_get_allocated_height(GTK_WIDGET(overlay));
    const Rect frame = flipped(self->stripFrame_, height);
    *allocation = {pixels(frame.x), pixels(frame.y), pixels(frame.width), pixels(frame.height)};
    return TRUE;
  }

  static gboolean stripPressed(GtkWidget* strip, GdkEventButton* event, gpointer) {
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY)
      return FALSE;
    GtkWidget* toplevel = gtk_widget_get_toplevel(strip);
    if (!GTK_IS_WINDOW(toplevel))
      return FALSE;
    gtk_window_begin_move_drag(GTK_WINDOW(toplevel), static_cast<int>(event->button),
                               pixels(event->x_root), pixels(event->y_root), event->time);
    return TRUE;
  }

  static void stripRealized(GtkWidget* strip, gpointer) {
    GdkWindow* window = gtk_widget_get_window(strip);
    GObjectPtr<GdkCursor> hand(gdk_cursor_new_from_name(gdk_window_get_display(window), "grab"));
    gdk_window_set_cursor(window, hand.get());
  }
};

GtkPanelWindow::GtkPanelWindow(PanelWindowDelegate& delegate, GtkApplication* application,
                               GtkWidget* web, const std::string& title, Size size)
    : delegate_(delegate), window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      overlay_(gtk_overlay_new()), shield_(gtk_event_box_new()), strip_(gtk_event_box_new()),
      size_(size), minimumSize_(size) {
  g_object_ref_sink(window_);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_stick(window);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  gtk_window_set_resizable(window, TRUE);
  GdkScreen* screen = gtk_widget_get_screen(window_);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
      rgba && gdk_screen_is_composited(screen)) {
    gtk_widget_set_visual(window_, rgba);
    gtk_widget_set_app_paintable(window_, TRUE);
    g_signal_connect(window_, "draw", G_CALLBACK(Signals::draw), this);
  }
  if (application)
    gtk_window_set_application(window, application);

  // Back to front. The glass layer stays empty until the glass background fills it.
  gtk_container_add(GTK_CONTAINER(overlay_), layer(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)));
  if (web) {
    web_ = GTK_WIDGET(g_object_ref(web));
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), layer(web_));
  }

  GObjectPtr<GtkCssProvider> style(gtk_css_provider_new());
  gtk_css_provider_load_from_data(style.get(), kShieldStyle, -1, nullptr);
  GtkStyleContext* shieldStyle = gtk_widget_get_style_context(shield_);
  gtk_style_context_add_provider(shieldStyle, GTK_STYLE_PROVIDER(style.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_style_context_add_class(shieldStyle, "zindle-privacy-shield");
  gtk_widget_set_no_show_all(shield_, TRUE);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), layer(shield_));

  gtk_event_box_set_visible_window(GTK_EVENT_BOX(strip_), FALSE);
  gtk_widget_set_tooltip_text(strip_, WindowDragStrip::kToolTip);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), strip_);
  g_signal_connect(strip_, "button-press-event", G_CALLBACK(Signals::stripPressed), this);
  g_signal_connect(strip_, "realize", G_CALLBACK(Signals::stripRealized), this);
  g_signal_connect(overlay_, "get-child-position", G_CALLBACK(Signals::childPosition), this);

  gtk_container_add(GTK_CONTAINER(window_), overlay_);
  gtk_widget_show_all(overlay_);

  setMinimumContentSize(size);
  gtk_window_set_default_size(window, pixels(size.width), pixels(size.height));
  gtk_window_move(window, 0, 0);
  g_signal_connect(window_, "delete-event", G_CALLBACK(Signals::deleteEvent), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(Signals::configureEvent), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(Signals::windowStateEvent), this);
}

GtkPanelWindow::~GtkPanelWindow() {
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(overlay_, this);
  g_signal_handlers_disconnect_by_data(strip_, this);
  if (web_) {
    if (gtk_widget_get_parent(web_) == overlay_)
      gtk_container_remove(GTK_CONTAINER(overlay_), web_);
    g_object_unref(web_);
  }
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

GtkWindow* GtkPanelWindow::gtkWindow() const {
  return GTK_WINDOW(window_);
}

bool GtkPanelWindow::isVisible() const {
  return gtk_widget_get_visible(window_);
}

Rect GtkPanelWindow::frame() const {
  const Rect topLeft = {topLeft_.x, topLeft_.y, size_.width, size_.height};
  return flipped(topLeft, desktopHeight(gtk_widget_get_display(window_)));
}

std::optional<Rect> GtkPanelWindow::visibleArea() const {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* window = gtk_widget_get_window(window_))
    monitor = gdk_display_get_monitor_at_window(display, window);
  if (!monitor)
    monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor)
    return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return flipped(Rect{static_cast<double>(area.x), static_cast<double>(area.y),
                      static_cast<double>(area.width), static_cast<double>(area.height)},
                 desktopHeight(display));
}

void GtkPanelWindow::setFrameOrigin(Point origin) {
  const Rect frame = {origin.x, origin.y, size_.width, size_.height};
  const Rect topLeft = flipped(frame, desktopHeight(gtk_widget_get_display(window_)));
  topLeft_ = topLeft.origin();
  gtk_window_move(GTK_WINDOW(window_), pixels(topLeft.x), pixels(topLeft.y));
}

void GtkPanelWindow::setContentSize(Size size) {
  size.width = std::max(size.width, minimumSize_.width);
  size.height = std::max(size.height, minimumSize_.height);
  gtk_window_resize(GTK_WINDOW(window_), pixels(size.width), pixels(size.height));
  if (size == size_)
    return;
  size_ = size;
  delegate_.windowDidResize();
}

void GtkPanelWindow::setMinimumContentSize(Size size) {
  minimumSize_ = size;
  GdkGeometry hints = {};
  hints.min_width = pixels(size.width);
  hints.min_height = pixels(size.height);
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
}

void GtkPanelWindow::makeKeyAndOrderFront() {
  // A window shown again goes back where it was, not where the window manager
  // would place a new one.
  if (!gtk_widget_get_visible(window_))
    gtk_window_move(GTK_WINDOW(window_), pixels(topLeft_.x), pixels(topLeft_.y));
  gtk_window_present(GTK_WINDOW(window_));
}

void GtkPanelWindow::orderOut() {
  gtk_widget_hide(window_);
}

void GtkPanelWindow::deminiaturize() {
  gtk_window_deiconify(GTK_WINDOW(window_));
}

void GtkPanelWindow::setDragStripFrame(const Rect& frame) {
  if (frame == stripFrame_)
    return;
  stripFrame_ = frame;
  gtk_widget_queue_resize(strip_);
}

void GtkPanelWindow::setDragStripHidden(bool hidden) {
  gtk_widget_set_visible(strip_, !hidden);
}

void GtkPanelWindow::showPrivacyShield() {
  gtk_widget_show(shield_);
}

void GtkPanelWindow::hidePrivacyShield() {
  gtk_widget_hide(shield_);
}

std::unique_ptr<PanelWindow> GtkPanelWindows::makePanel(PanelWindowDelegate& delegate, WebView* web,
                                                        const std::string& title, Size size) {
  auto* view = dynamic_cast<WebKitView*>(web);
  return std::make_unique<GtkPanelWindow>(delegate, application_, view ? view->widget() : nullptr,
                                          title, size);
}

} // namespace zindle
