/*
 * Turns calls on a panel into requests to GTK and the window manager, and turns the signals that
 * come back into cached state and delegate calls. Position, size and the miniaturized flag are
 * plain fields, so those answers need no round trip. Layout is pulled: the strip and list setters
 * store a frame and queue a resize, and the overlay then asks childPosition for the rectangle.
 * Glass patches register themselves with the panel, and a change to one queues a redraw and
 * rewrites the blur property. The web view and the list are held by reference and taken out before
 * the window is destroyed.
 */
#include "platform/linux/gtk_panel_window.h"

#include "platform/linux/gdk_screens.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/gtk_transparency.h"
#include "platform/linux/webkit_web_view.h"

#include <gtk/gtk.h>

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <cmath>

namespace zindle {
namespace {

// The frost of a glass patch: a pale tint with a brighter rim.
constexpr double kGlassTint[4] = {0.96, 0.97, 0.99, 0.62};
constexpr double kGlassRim[4] = {1, 1, 1, 0.45};
constexpr const char* kBlurRegionAtom = "_KDE_NET_WM_BLUR_BEHIND_REGION";

// The class name here must match the one the constructor adds to the shield's style context, or
// the shield has no background and hides nothing.
constexpr const char* kShieldStyle =
    ".zindle-privacy-shield { background-color: @theme_bg_color; }";

// Alignment decides the size of these widgets: childPosition declines them, so the overlay's
// default placement applies and FILL stretches them over the content.
GtkWidget* layer(GtkWidget* widget) {
  gtk_widget_set_halign(widget, GTK_ALIGN_FILL);
  gtk_widget_set_valign(widget, GTK_ALIGN_FILL);
  return widget;
}

} // namespace

// A patch keeps a reference to the panel and its destructor calls back into it, so every patch
// must be destroyed before its panel. The panel in turn holds only a raw pointer, which the
// destructor takes out of the list before asking for a redraw.
class GtkPanelWindow::Patch final : public GlassPatch {
public:
  explicit Patch(GtkPanelWindow& panel) : panel_(panel) {}
  ~Patch() override {
    auto& patches = panel_.patches_;
    patches.erase(std::remove(patches.begin(), patches.end(), this), patches.end());
    panel_.glassChanged();
  }

  void setFrame(const Rect& frame) override {
    frame_ = frame;
    panel_.glassChanged();
  }
  void setMask(const Path& outline) override {
    // Outline points are relative to the frame's origin, so moving a patch needs only setFrame.
    outline_ = outline;
    panel_.glassChanged();
  }
  void setAlpha(double alpha) override {
    alpha_ = alpha;
    panel_.glassChanged();
  }

  // In the glass layer's top-left coordinates, `height` high.
  void paint(cairo_t* cr, double height) const {
    if (alpha_ <= 0 || outline_.empty())
      return;
    // All patches share one cairo context; saving it keeps this patch's fill rule, line width and
    // colour from leaking into the next.
    cairo_save(cr);
    cairo_new_path(cr);
    // Patch coordinates count upwards from the bottom-left, cairo's downwards from the top. With
    // height 600, a frame at (20, 100) and an outline point (0, 50), the result is x = 20 and y =
    // 600 - 150 = 450.
    const auto at = [&](Point p) { return std::pair(frame_.x + p.x, height - (frame_.y + p.y)); };
    for (const PathElement& element : outline_) {
      const auto [x, y] = at(element.to);
      switch (element.kind) {
      case PathElement::Kind::move:
        cairo_move_to(cr, x, y);
        break;
      case PathElement::Kind::line:
        cairo_line_to(cr, x, y);
        break;
      case PathElement::Kind::curve: {
        const auto [x1, y1] = at(element.control1);
        const auto [x2, y2] = at(element.control2);
        cairo_curve_to(cr, x1, y1, x2, y2, x, y);
        break;
      }
      case PathElement::Kind::close:
        cairo_close_path(cr);
        break;
      }
    }
    // With the winding rule, overlapping subpaths that run in the same direction stay filled;
    // even-odd would cut a hole where they overlap.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // The patch's alpha scales the tint's own: at alpha 0.5 the fill is painted at 0.62 * 0.5 =
    // 0.31.
    cairo_set_source_rgba(cr, kGlassTint[0], kGlassTint[1], kGlassTint[2], kGlassTint[3] * alpha_);
    // The path is preserved because the rim is stroked along the same outline; a plain fill would
    // clear it.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, kGlassRim[0], kGlassRim[1], kGlassRim[2], kGlassRim[3] * alpha_);
    cairo_stroke(cr);
    cairo_restore(cr);
  }

  const Rect& frame() const { return frame_; }

private:
  GtkPanelWindow& panel_;
  Rect frame_;
  Path outline_;
  // Starts at zero, so a new patch paints nothing until it has both an outline and an alpha.
  double alpha_ = 0;
};

// GTK's C callbacks, nested here so that they reach the panel's private members. They are
// connected with the panel as user data, and the destructor disconnects them by that same pointer;
// a handler connected with other data would outlive the panel.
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
    // A move also arrives as a configure event, so only a new size is reported. It also stops a
    // second report after setContentSize: having stored 400x300 and told the delegate, it makes
    // the event for 400x300 compare equal.
    if (size != self->size_) {
      self->size_ = size;
      self->delegate_.windowDidResize();
    }
    return FALSE;
  }

  // Window managers forget the sticky state of a withdrawn window (EWMH), so every
  // showing asks for it again. A window manager may also leave a newly mapped
  // window without the keyboard (Openbox does so for any window kept off the
  // taskbar), so a showing that was to make the panel key asks for the keyboard
  // once the window is there.
  static gboolean mapped(GtkWidget* window, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkPanelWindow*>(data);
    gtk_window_stick(GTK_WINDOW(window));
    if (!self->activateWhenMapped_)
      return FALSE;
    // Cleared before presenting, so one showing asks for the keyboard once and a later map event
    // does not ask again.
    self->activateWhenMapped_ = false;
    gtk_window_present_with_time(GTK_WINDOW(window), activationTime(window));
    return FALSE;
  }

  // The time of the event that showed the panel; without one (the start, a signal)
  // the X server's time now, so that the request is newer than any earlier input.
  static guint32 activationTime(GtkWidget* window) {
    const guint32 time = gtk_get_current_event_time();
    if (time != GDK_CURRENT_TIME)
      return time;
#ifdef GDK_WINDOWING_X11
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    // A build with X11 support can still run on Wayland, so the backend is checked at run time.
    if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow))
      return gdk_x11_get_server_time(gdkWindow);
#endif
    return GDK_CURRENT_TIME;
  }

  static gboolean windowStateEvent(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<GtkPanelWindow*>(data);
    // The same event reports sticky, keep-above and focus changes, which must not reach the
    // delegate as miniaturizing.
    if (!(event->changed_mask & GDK_WINDOW_STATE_ICONIFIED))
      return FALSE;
    const bool iconified = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    // The flag changes before the delegate is called, so a delegate that asks isMiniaturized()
    // gets the new answer.
    if (iconified == self->miniaturized_)
      return FALSE;
    self->miniaturized_ = iconified;
    if (iconified)
      self->delegate_.windowDidMiniaturize();
    else
      self->delegate_.windowDidDeminiaturize();
    return FALSE;
  }

  // Painted along each outline and clipped to the layer, so a huge region costs no
  // more than the part of it that shows.
  static gboolean drawGlass(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* self = static_cast<GtkPanelWindow*>(data);
    const double height = gtk_widget_get_allocated_height(widget);
    // List order is stacking order: later patches are painted over earlier ones.
    for (const Patch* patch : self->patches_)
      patch->paint(cr, height);
    return FALSE;
  }

  static void glassRealized(GtkWidget*, gpointer data) {
    static_cast<GtkPanelWindow*>(data)->updateBlurRegion();
  }

  static gboolean childPosition(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* allocation,
                                gpointer data) {
    auto* self = static_cast<GtkPanelWindow*>(data);
    if (child == self->list_ && self->list_) {
      const double height = gtk_widget_get_allocated_height(GTK_WIDGET(overlay));
      const Rect frame = flipped(self->listFrame_, height);
      // The result is not needed, but GTK warns when a widget is allocated a size without having
      // been measured first.
      gtk_widget_get_preferred_size(child, nullptr, nullptr);
      *allocation = {pixels(frame.x), pixels(frame.y), pixels(frame.width), pixels(frame.height)};
      return TRUE;
    }
    // Returning FALSE hands the web view and the shield to the overlay's default placement.
    if (child != self->strip_)
      return FALSE;
    gtk_widget_get_preferred_size(child, nullptr, nullptr);
    const double height = gtk_widget_get_allocated_height(GTK_WIDGET(overlay));
    const Rect frame = flipped(self->stripFrame_, height);
    *allocation = {pixels(frame.x), pixels(frame.y), pixels(frame.width), pixels(frame.height)};
    return TRUE;
  }

  static gboolean stripPressed(GtkWidget* strip, GdkEventButton* event, gpointer) {
    // A double click sends its own event type after the ordinary presses; only a plain primary
    // press starts a drag.
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY)
      return FALSE;
    GtkWidget* toplevel = gtk_widget_get_toplevel(strip);
    if (!GTK_IS_WINDOW(toplevel))
      return FALSE;
    // The window manager carries out the move from here on. It needs root coordinates and the time
    // of the press, and the new position comes back through configureEvent.
    gtk_window_begin_move_drag(GTK_WINDOW(toplevel), static_cast<int>(event->button),
                               pixels(event->x_root), pixels(event->y_root), event->time);
    return TRUE;
  }

  // The cursor belongs to a GDK window, which does not exist before the widget is realized.
  static void stripRealized(GtkWidget* strip, gpointer) {
    GdkWindow* window = gtk_widget_get_window(strip);
    GObjectPtr<GdkCursor> hand(gdk_cursor_new_from_name(gdk_window_get_display(window), "grab"));
    gdk_window_set_cursor(window, hand.get());
  }
};

GtkPanelWindow::GtkPanelWindow(PanelWindowDelegate& delegate, GtkApplication* application,
                               GtkWidget* web, const std::string& title, Size size,
                               const std::string& dragStripToolTip)
    : delegate_(delegate), window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      overlay_(gtk_overlay_new()), glass_(gtk_drawing_area_new()), shield_(gtk_event_box_new()),
      strip_(gtk_event_box_new()), size_(size), minimumSize_(size) {
  // GTK holds its own reference to a toplevel and drops it on destroy; this one keeps window_
  // valid until the destructor releases it.
  g_object_ref_sink(window_);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_stick(window);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  gtk_window_set_resizable(window, TRUE);
  // Without a compositor the corners stay the theme's background.
  if (useRgbaVisual(window_)) {
    // Stops GTK from painting the theme's window background, which would cover the transparency.
    gtk_widget_set_app_paintable(window_, TRUE);
    g_signal_connect(window_, "draw", G_CALLBACK(paintTransparent), nullptr);
  }
  if (application)
    gtk_window_set_application(window, application);

  // Back to front. The glass layer takes no events, so clicks reach the page.
  gtk_container_add(GTK_CONTAINER(overlay_), layer(glass_));
  g_signal_connect(glass_, "draw", G_CALLBACK(Signals::drawGlass), this);
  // The class handler for "realize" runs first, so the GDK window that carries the blur property
  // exists when this one is called.
  g_signal_connect(window_, "realize", G_CALLBACK(Signals::glassRealized), this);
  if (web) {
    web_ = GTK_WIDGET(g_object_ref(web));
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), layer(web_));
  }

  GObjectPtr<GtkCssProvider> style(gtk_css_provider_new());
  gtk_css_provider_load_from_data(style.get(), kShieldStyle, -1, nullptr);
  GtkStyleContext* shieldStyle = gtk_widget_get_style_context(shield_);
  // A provider added to one widget's context styles that widget alone, not the rest of the
  // application.
  gtk_style_context_add_provider(shieldStyle, GTK_STYLE_PROVIDER(style.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_style_context_add_class(shieldStyle, "zindle-privacy-shield");
  // Keeps the show_all on the overlay below from revealing the shield; without it the panel would
  // open covered.
  gtk_widget_set_no_show_all(shield_, TRUE);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), layer(shield_));

  // An event box without a visible window catches clicks but paints nothing, so the content below
  // shows through.
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(strip_), FALSE);
  if (!dragStripToolTip.empty())
    gtk_widget_set_tooltip_text(strip_, dragStripToolTip.c_str());
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), strip_);
  g_signal_connect(strip_, "button-press-event", G_CALLBACK(Signals::stripPressed), this);
  g_signal_connect(strip_, "realize", G_CALLBACK(Signals::stripRealized), this);
  g_signal_connect(overlay_, "get-child-position", G_CALLBACK(Signals::childPosition), this);

  gtk_container_add(GTK_CONTAINER(window_), overlay_);
  // Shows the content, not the window itself, which stays hidden until makeKeyAndOrderFront.
  gtk_widget_show_all(overlay_);

  // The initial size is also the minimum until the owner sets another.
  setMinimumContentSize(size);
  gtk_window_set_default_size(window, pixels(size.width), pixels(size.height));
  gtk_window_move(window, 0, 0);
  g_signal_connect(window_, "delete-event", G_CALLBACK(Signals::deleteEvent), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(Signals::configureEvent), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(Signals::windowStateEvent), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(Signals::mapped), this);
}

GtkPanelWindow::~GtkPanelWindow() {
  // Handlers go first: taking the window apart emits signals, and none may reach a half-destroyed
  // panel or its delegate.
  g_signal_handlers_disconnect_by_data(glass_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(overlay_, this);
  g_signal_handlers_disconnect_by_data(strip_, this);
  removeListLayer();
  if (web_) {
    // Destroying the window destroys the children it still has, so the web view is taken out
    // first. The parent check covers a view that has already been moved elsewhere.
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

bool GtkPanelWindow::isKeyWindow() const {
  return gtk_window_is_active(GTK_WINDOW(window_));
}

Rect GtkPanelWindow::frame() const {
  const Rect topLeft = {topLeft_.x, topLeft_.y, size_.width, size_.height};
  return flipped(topLeft, desktopHeight(gtk_widget_get_display(window_)));
}

// Before the window is realized there is no GDK window to locate, so the main monitor stands in;
// with no monitor at all the answer is empty.
std::optional<Rect> GtkPanelWindow::visibleArea() const {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* window = gtk_widget_get_window(window_))
    monitor = gdk_display_get_monitor_at_window(display, window);
  if (!monitor)
    monitor = mainMonitor(display);
  if (!monitor)
    return std::nullopt;
  return workAreaOf(display, monitor);
}

// The origin is the bottom-left corner, so the result depends on the current height. On a desktop
// 1080 high, a 300 high panel at y = 100 gets its top at 1080 - 100 - 300 = 680. Growing it to 400
// afterwards leaves the top alone and frame() then reports y = 0, so set the size before the
// origin.
void GtkPanelWindow::setFrameOrigin(Point origin) {
  const Rect frame = {origin.x, origin.y, size_.width, size_.height};
  const Rect topLeft = flipped(frame, desktopHeight(gtk_widget_get_display(window_)));
  // Recorded at once, so frame() and the next showing use it without waiting for a configure
  // event; that event later overwrites it with the place actually given.
  topLeft_ = topLeft.origin();
  gtk_window_move(GTK_WINDOW(window_), pixels(topLeft.x), pixels(topLeft.y));
}

void GtkPanelWindow::setContentSize(Size size) {
  // Each side is raised separately: with a minimum of 360x480, a request for 300x600 becomes
  // 360x600.
  size.width = std::max(size.width, minimumSize_.width);
  size.height = std::max(size.height, minimumSize_.height);
  gtk_window_resize(GTK_WINDOW(window_), pixels(size.width), pixels(size.height));
  if (size == size_)
    return;
  // Stored before the call, so a delegate that reads contentSize() sees the new size.
  size_ = size;
  delegate_.windowDidResize();
}

// Changes the hint and the floor for later setContentSize calls; size_ stays as it is until a
// resize is set or reported.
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
  if (!gtk_widget_get_visible(window_)) {
    gtk_window_move(GTK_WINDOW(window_), pixels(topLeft_.x), pixels(topLeft_.y));
    // Asked before the window is mapped, it goes with the map request itself.
    gtk_window_stick(GTK_WINDOW(window_));
    // Set only for a hidden window: one already visible gets no map event, and presenting it below
    // is enough.
    activateWhenMapped_ = true;
  }
  gtk_window_present(GTK_WINDOW(window_));
}

void GtkPanelWindow::setFloating(bool floating) {
  gtk_window_set_keep_above(GTK_WINDOW(window_), floating);
}

void GtkPanelWindow::orderOut() {
  // A map event still on its way would otherwise make mapped() present the window and bring it
  // back after the hide.
  activateWhenMapped_ = false;
  gtk_widget_hide(window_);
}

void GtkPanelWindow::deminiaturize() {
  gtk_window_deiconify(GTK_WINDOW(window_));
}

void GtkPanelWindow::setDragStripFrame(const Rect& frame) {
  if (frame == stripFrame_)
    return;
  stripFrame_ = frame;
  // The new allocation makes the overlay emit "get-child-position", where the stored frame is
  // read.
  gtk_widget_queue_resize(strip_);
}

void GtkPanelWindow::setDragStripHidden(bool hidden) {
  gtk_widget_set_visible(strip_, !hidden);
}

void GtkPanelWindow::addListLayer(GtkWidget* layer) {
  // One list at a time: a second is ignored until removeListLayer. The widget is not shown here,
  // so the caller must make it visible.
  if (list_ || !layer)
    return;
  list_ = GTK_WIDGET(g_object_ref(layer));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), list_);
  // Overlays stack in the order added: the web view (when there is one), then this.
  gtk_overlay_reorder_overlay(GTK_OVERLAY(overlay_), list_, web_ ? 1 : 0);
}

void GtkPanelWindow::setListLayerFrame(const Rect& frame) {
  // Kept even without a list, so a frame set beforehand applies as soon as one is added.
  listFrame_ = frame;
  if (list_)
    gtk_widget_queue_resize(list_);
}

void GtkPanelWindow::removeListLayer() {
  if (!list_)
    return;
  // The overlay drops only its own reference here; ours keeps the widget alive until the unref
  // below.
  if (gtk_widget_get_parent(list_) == overlay_)
    gtk_container_remove(GTK_CONTAINER(overlay_), list_);
  g_object_unref(list_);
  list_ = nullptr;
}

void GtkPanelWindow::focusWebView() {
  if (web_ && gtk_widget_is_sensitive(web_))
    gtk_widget_grab_focus(web_);
}

void GtkPanelWindow::showPrivacyShield() {
  gtk_widget_show(shield_);
  // Covered is not enough: select-all, copy and the accessibility tree reach a
  // view that keeps the focus. An insensitive view takes no input and gives up
  // the focus; the drag strip lies above and stays usable.
  if (web_) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window_));
    // The focus may sit on a widget inside the web view, so descendants count too. Focus held
    // elsewhere is left alone.
    if (focus && (focus == web_ || gtk_widget_is_ancestor(focus, web_)))
      gtk_window_set_focus(GTK_WINDOW(window_), nullptr);
    gtk_widget_set_sensitive(web_, FALSE);
  }
}

void GtkPanelWindow::hidePrivacyShield() {
  gtk_widget_hide(shield_);
  if (web_) {
    // Sensitivity comes back first, because an insensitive widget cannot take the focus. The view
    // then gets it only if nothing else holds it.
    gtk_widget_set_sensitive(web_, TRUE);
    if (!gtk_window_get_focus(GTK_WINDOW(window_)))
      gtk_widget_grab_focus(web_);
  }
}

// The caller owns the patch and removes it by destroying it. No redraw is needed yet, as a new
// patch has nothing to paint.
std::unique_ptr<GlassPatch> GtkPanelWindow::addGlassPatch() {
  auto patch = std::make_unique<Patch>(*this);
  patches_.push_back(patch.get());
  return patch;
}

void GtkPanelWindow::glassChanged() {
  gtk_widget_queue_draw(glass_);
  updateBlurRegion();
}

// KWin blurs what lies behind the rectangles a window names in this property.
void GtkPanelWindow::updateBlurRegion() {
#ifdef GDK_WINDOWING_X11
  GdkWindow* window = gtk_widget_get_window(window_);
  GdkDisplay* display = gtk_widget_get_display(window_);
  // Nothing can be set before the window is realized; glassRealized calls again then, so patches
  // added earlier are not lost.
  if (!window || !GDK_IS_X11_DISPLAY(display) ||
      !gdk_x11_screen_supports_net_wm_hint(gtk_widget_get_screen(window_),
                                           gdk_atom_intern_static_string(kBlurRegionAtom)))
    return;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const Atom atom = gdk_x11_get_xatom_by_name_for_display(display, kBlurRegionAtom);
  const Window xid = GDK_WINDOW_XID(window);
  if (patches_.empty()) {
    // The property is deleted rather than written empty, since KWin takes an empty region to mean
    // the whole window.
    XDeleteProperty(x, xid, atom);
    return;
  }
  const double height = size_.height;
  // Xlib expects 32-bit property data as an array of longs, even where a long has 64 bits, so the
  // element type must stay unsigned long.
  std::vector<unsigned long> rects;
  for (const Patch* patch : patches_) {
    const Rect r = flipped(patch->frame(), height);
    rects.insert(rects.end(), {static_cast<unsigned long>(std::max(0L, std::lround(r.x))),
                               static_cast<unsigned long>(std::max(0L, std::lround(r.y))),
                               static_cast<unsigned long>(std::lround(r.width)),
                               static_cast<unsigned long>(std::lround(r.height))});
  }
  // The length counts values, not rectangles: two patches give eight.
  XChangeProperty(x, xid, atom, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(rects.data()),
                  static_cast<int>(rects.size()));
#endif
}

std::unique_ptr<PanelWindow> GtkPanelWindows::makePanel(PanelWindowDelegate& delegate, WebView* web,
                                                        const std::string& title, Size size) {
  // A null view, or one that is not a WebKitView, yields a null pointer here and so a panel
  // without a web layer.
  auto* view = dynamic_cast<WebKitView*>(web);
  return std::make_unique<GtkPanelWindow>(delegate, application_, view ? view->widget() : nullptr,
                                          title, size, dragStripToolTip_);
}

} // namespace zindle
