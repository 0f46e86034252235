/*
 * Draws the launcher with cairo and hosts it in a GTK window, passing its input on to a
 * LauncherWindowDelegate. The delegate's draw runs on a CairoLauncherCanvas in two places: in the
 * button's "draw" handler for the screen, and in updateShape for a mask that becomes the clickable
 * region. Callers count y upwards from the bottom while GTK counts it downwards from the top, so
 * positions are flipped on the way in and out, and topLeft_ holds the window's place in GTK's
 * terms. A primary press leaves its button, root position and time in shared fields until the
 * release, or until beginSystemMove hands the drag over.
 */
#include "platform/linux/gtk_launcher_window.h"

#include "platform/linux/gdk_screens.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/gtk_transparency.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cmath>
#include <numbers>

namespace zindle {
namespace {

// Images are drawn at twice the resolution they show at.
constexpr double kImageScale = 2.0;

void setSource(cairo_t* cr, const Color& color) {
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
}

} // namespace

CairoLauncherImage::CairoLauncherImage(cairo_surface_t* surface) : surface_(surface) {}

CairoLauncherImage::~CairoLauncherImage() {
  cairo_surface_destroy(surface_);
}

// The size in points: a picture 136 pixels wide reports 136 / 2 = 68.
Size CairoLauncherImage::size() const {
  return {cairo_image_surface_get_width(surface_) / kImageScale,
          cairo_image_surface_get_height(surface_) / kImageScale};
}

// Turns a rect measured from the canvas's bottom edge into cairo's top-down space. On a canvas 68
// high, a rect at y 10 with height 20 comes out at y 68 - 10 - 20 = 38.
Rect CairoLauncherCanvas::topLeft(const Rect& rect) const {
  return flipped(rect, height_);
}

void CairoLauncherCanvas::drawImage(const LauncherImage& image, const Rect& rect, double alpha) {
  // An image made by another LauncherImage implementation has no cairo surface to read, so it is
  // skipped.
  const auto* picture = dynamic_cast<const CairoLauncherImage*>(&image);
  if (!picture || alpha <= 0)
    return;
  const double w = cairo_image_surface_get_width(picture->surface());
  const double h = cairo_image_surface_get_height(picture->surface());
  // An empty picture would divide by zero below, and an empty rect would give a scale that cannot
  // be inverted. Cairo answers that by putting the context in an error state, after which it
  // ignores all further drawing.
  if (w <= 0 || h <= 0 || rect.width <= 0 || rect.height <= 0)
    return;
  const Rect r = topLeft(rect);
  cairo_save(cr_);
  cairo_translate(cr_, r.x, r.y);
  // w and h are pixels, so this fits the whole picture to the rect whatever its resolution: 136
  // pixels into 68 points scale by 0.5.
  cairo_scale(cr_, r.width / w, r.height / h);
  // A source is fixed to the user space in force when it is set, so this follows the translate and
  // scale. The filter belongs to that source pattern and has to be set after it.
  cairo_set_source_surface(cr_, picture->surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  cairo_paint_with_alpha(cr_, alpha);
  cairo_restore(cr_);
}

void CairoLauncherCanvas::fillRoundedRect(const Rect& rect, double radius, const Color& color) {
  const Rect r = topLeft(rect);
  // The radius is held to half the shorter side so that opposite corners cannot overlap: 40 asked
  // for on a 68 by 50 rect becomes 25.
  const double k = std::min(radius, std::min(r.width, r.height) / 2);
  cairo_save(cr_);
  // Starts without a current point, so no stray line runs from an earlier path to the first arc.
  cairo_new_sub_path(cr_);
  const double pi = std::numbers::pi;
  // Cairo's angles grow from the x axis towards positive y, which is down here, so the arcs go
  // clockwise from the top right corner. Each cairo_arc first draws a line from where the last one
  // ended, and those lines are the straight sides.
  cairo_arc(cr_, r.x + r.width - k, r.y + k, k, -pi / 2, 0);
  cairo_arc(cr_, r.x + r.width - k, r.y + r.height - k, k, 0, pi / 2);
  cairo_arc(cr_, r.x + k, r.y + r.height - k, k, pi / 2, pi);
  cairo_arc(cr_, r.x + k, r.y + k, k, pi, 3 * pi / 2);
  cairo_close_path(cr_);
  setSource(cr_, color);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

// Leaves an ellipse as the current path for the caller to fill or stroke. It is a unit circle
// under a stretched matrix, so the rect needs a width and height above zero. The path survives
// cairo_restore while the matrix does not, which keeps strokeOval's line equally thick all round.
void CairoLauncherCanvas::ovalPath(const Rect& rect) {
  const Rect r = topLeft(rect);
  cairo_new_path(cr_);
  cairo_save(cr_);
  cairo_translate(cr_, r.x + r.width / 2, r.y + r.height / 2);
  cairo_scale(cr_, r.width / 2, r.height / 2);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_restore(cr_);
}

void CairoLauncherCanvas::fillOval(const Rect& rect, const Color& color) {
  cairo_save(cr_);
  ovalPath(rect);
  setSource(cr_, color);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

// The line is centred on the oval's edge, so half of it falls outside the rect: a width of 2
// reaches 1 beyond it.
void CairoLauncherCanvas::strokeOval(const Rect& rect, const Color& color, double lineWidth) {
  cairo_save(cr_);
  ovalPath(rect);
  setSource(cr_, color);
  cairo_set_line_width(cr_, lineWidth);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void CairoLauncherCanvas::drawCenteredText(const std::string& text, double size, const Color& color,
                                           const Rect& rect) {
  const Rect r = topLeft(rect);
  GObjectPtr<PangoLayout> layout(pango_cairo_create_layout(cr_));
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  pango_font_description_set_weight(font, PANGO_WEIGHT_SEMIBOLD);
  // An absolute size is in Pango units of the drawing space, not in points scaled by the screen's
  // resolution, so text keeps its proportion to the launcher. The layout copies the description,
  // which is why it can be freed straight after being set.
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font);
  pango_font_description_free(font);
  pango_layout_set_text(layout.get(), text.c_str(), -1);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout.get(), &width, &height);
  cairo_save(cr_);
  // The current point is the layout's top-left corner: text 30 wide in a rect 68 wide starts 19 in
  // from the left.
  cairo_move_to(cr_, r.x + (r.width - width) * 0.5, r.y + (r.height - height) * 0.5);
  setSource(cr_, color);
  pango_cairo_show_layout(cr_, layout.get());
  cairo_restore(cr_);
}

// The GTK callbacks, nested so that they can reach the window's private members; each gets the
// window as its data. Handlers connected this way run before the button's own, and returning TRUE
// from an event handler ends the emission there.
struct GtkLauncherWindow::Signals {
  // The button's own look and press handling never run: the delegate paints it and
  // the pointer is ours.
  static gboolean drawButton(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* self = static_cast<GtkLauncherWindow*>(data);
    CairoLauncherCanvas canvas(cr, gtk_widget_get_allocated_height(widget));
    self->delegate_.draw(canvas);
    return TRUE;
  }

  static gboolean pressed(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkLauncherWindow*>(data);
    if (event->type != GDK_BUTTON_PRESS)
      return TRUE; // double and triple presses are two and three presses already
    const Point pointer = self->pointerOf(event->x, event->y, event->x_root, event->y_root);
    if (event->button == GDK_BUTTON_SECONDARY) {
      // pressButton_ stays as it was, so a secondary press alone starts no drag and its release is
      // ignored.
      self->delegate_.rightMouseDown();
      return TRUE;
    }
    if (event->button != GDK_BUTTON_PRIMARY)
      return TRUE;
    // Recorded before the delegate hears of the press, so that it can already call beginSystemMove
    // from mouseDown.
    self->pressButton_ = static_cast<int>(event->button);
    self->pressRoot_ = {event->x_root, event->y_root};
    self->pressTime_ = event->time;
    self->delegate_.mouseDown(pointer);
    return TRUE;
  }

  static gboolean moved(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<GtkLauncherWindow*>(data);
    // The mask says the primary button is down; pressButton_ says the press began here and has not
    // been handed to the window system.
    if (!(event->state & GDK_BUTTON1_MASK) || self->pressButton_ == 0)
      return TRUE;
    self->delegate_.mouseDragged(self->pointerOf(event->x, event->y, event->x_root, event->y_root));
    return TRUE;
  }

  static gboolean released(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkLauncherWindow*>(data);
    if (event->button != GDK_BUTTON_PRIMARY || self->pressButton_ == 0)
      return TRUE;
    // Cleared first, so a beginSystemMove called from mouseUp does nothing.
    self->pressButton_ = 0;
    self->delegate_.mouseUp(self->pointerOf(event->x, event->y, event->x_root, event->y_root));
    return TRUE;
  }

  // Only assistive technology clicks the button: its pointer presses never reach it.
  static void clicked(GtkButton*, gpointer data) {
    static_cast<GtkLauncherWindow*>(data)->delegate_.accessibilityPerformPress();
  }

  // Keeps topLeft_ in step with moves made by the window system as well as our own. FALSE lets GTK
  // go on handling the event.
  static gboolean configured(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* self = static_cast<GtkLauncherWindow*>(data);
    self->topLeft_ = {static_cast<double>(event->x), static_cast<double>(event->y)};
    return FALSE;
  }

  static void realized(GtkWidget*, gpointer data) {
    static_cast<GtkLauncherWindow*>(data)->updateShape();
  }
};

GtkLauncherWindow::GtkLauncherWindow(LauncherWindowDelegate& delegate, Size size)
    : delegate_(delegate), window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)), button_(gtk_button_new()),
      size_(size) {
  g_object_ref_sink(window_);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, "Zindle");
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_stick(window);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_accept_focus(window, FALSE);
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_window_set_default_size(window, pixels(size.width), pixels(size.height));
  gtk_widget_set_size_request(window_, pixels(size.width), pixels(size.height));
  // Chosen before the window is realized, because a GTK window keeps the visual it was realized
  // with.
  composited_ = useRgbaVisual(window_);
  gtk_widget_set_app_paintable(window_, TRUE);
  g_signal_connect(window_, "draw", G_CALLBACK(paintTransparent), nullptr);

  gtk_button_set_relief(GTK_BUTTON(button_), GTK_RELIEF_NONE);
  gtk_widget_set_can_focus(button_, FALSE);
  gtk_widget_set_app_paintable(button_, TRUE);
  gtk_widget_add_events(button_,
                        GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(button_, "draw", G_CALLBACK(Signals::drawButton), this);
  g_signal_connect(button_, "button-press-event", G_CALLBACK(Signals::pressed), this);
  g_signal_connect(button_, "motion-notify-event", G_CALLBACK(Signals::moved), this);
  g_signal_connect(button_, "button-release-event", G_CALLBACK(Signals::released), this);
  g_signal_connect(button_, "clicked", G_CALLBACK(Signals::clicked), this);
  gtk_container_add(GTK_CONTAINER(window_), button_);
  gtk_widget_show(button_);

  g_signal_connect(window_, "configure-event", G_CALLBACK(Signals::configured), this);
  g_signal_connect(window_, "realize", G_CALLBACK(Signals::realized), this);
  gtk_window_move(window, 0, 0);
}

// The handlers go first, since destroying the widgets can emit signals that would reach a
// half-destroyed object. Our own reference keeps window_ valid until the last line; the button
// goes with its container.
GtkLauncherWindow::~GtkLauncherWindow() {
  g_signal_handlers_disconnect_by_data(button_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

// Desktop coordinates where the window follows the pointer, otherwise coordinates within the
// window. In a window 68 high, a y of 10 from the top becomes 58 from the bottom.
Point GtkLauncherWindow::pointerOf(double x, double y, double xRoot, double yRoot) const {
  if (followsPointer())
    return {xRoot, desktopHeight(gtk_widget_get_display(window_)) - yRoot};
  return {x, size_.height - y};
}

Rect GtkLauncherWindow::frame() const {
  const Rect topLeft = {topLeft_.x, topLeft_.y, size_.width, size_.height};
  return flipped(topLeft, desktopHeight(gtk_widget_get_display(window_)));
}

void GtkLauncherWindow::setFrameOrigin(Point origin) {
  const Rect frame = {origin.x, origin.y, size_.width, size_.height};
  const Rect topLeft = flipped(frame, desktopHeight(gtk_widget_get_display(window_)));
  // Stored at once because the configure event arrives later, and frame() must already answer with
  // the new place.
  topLeft_ = topLeft.origin();
  gtk_window_move(GTK_WINDOW(window_), pixels(topLeft.x), pixels(topLeft.y));
}

// A mapped window is asked which monitor it is on. Before that, the monitor under the centre of
// its intended place is used, so the answer also serves for positioning it before it shows.
std::optional<Rect> GtkLauncherWindow::screenVisibleFrame() const {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* window = gtk_widget_get_window(window_); window && gtk_widget_get_mapped(window_))
    monitor = gdk_display_get_monitor_at_window(display, window);
  else
    monitor = gdk_display_get_monitor_at_point(display, pixels(topLeft_.x + size_.width / 2),
                                               pixels(topLeft_.y + size_.height / 2));
  if (!monitor)
    return std::nullopt;
  return workAreaOf(display, monitor);
}

bool GtkLauncherWindow::followsPointer() const {
#ifdef GDK_WINDOWING_X11
  // Asked at run time, as a GTK built with X11 support may still be running on Wayland.
  return GDK_IS_X11_DISPLAY(gtk_widget_get_display(window_));
#else
  return false;
#endif
}

void GtkLauncherWindow::beginSystemMove() {
  if (pressButton_ == 0)
    return;
  gtk_window_begin_move_drag(GTK_WINDOW(window_), pressButton_, pixels(pressRoot_.x),
                             pixels(pressRoot_.y), pressTime_);
  // The window system now holds the pointer, and the release may never come here. Clearing the
  // press also makes moved and released ignore what is left of it, so the delegate gets no mouseUp
  // for a drag handed over.
  pressButton_ = 0;
}

void GtkLauncherWindow::orderFrontRegardless() {
  if (!gtk_widget_get_visible(window_))
    gtk_window_move(GTK_WINDOW(window_), pixels(topLeft_.x), pixels(topLeft_.y));
  gtk_widget_show(window_);
}

// Pass true when the painted outline has changed, or clicks keep following the old one. It costs a
// second full run of the delegate's draw.
void GtkLauncherWindow::setNeedsDisplay(bool shapeChanged) {
  gtk_widget_queue_draw(button_);
  if (shapeChanged)
    updateShape();
}

// The painted area, at the window's scale, as the part that takes clicks; without a
// compositor also as the window's shape. A picture with nothing painted keeps the
// whole square, so the launcher can always be found.
void GtkLauncherWindow::updateShape() {
  const int scale = gtk_widget_get_scale_factor(window_);
  // The mask is in device pixels, 136 wide for 68 points at scale 2, while cairo_scale lets the
  // delegate draw in points as usual.
  const int width = pixels(size_.width) * scale;
  const int height = pixels(size_.height) * scale;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  cairo_t* cr = cairo_create(mask);
  cairo_scale(cr, scale, scale);
  CairoLauncherCanvas canvas(cr, size_.height);
  delegate_.draw(canvas);
  cairo_destroy(cr);
  // Makes the region come out in points, as the widget calls below expect. Set before the drawing,
  // it would multiply with cairo_scale and enlarge the picture twice.
  cairo_surface_set_device_scale(mask, scale, scale);
  cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
  cairo_surface_destroy(mask);
  if (cairo_region_is_empty(region)) {
    const cairo_rectangle_int_t whole = {0, 0, pixels(size_.width), pixels(size_.height)};
    cairo_region_union_rectangle(region, &whole);
  }
  gtk_widget_input_shape_combine_region(window_, region);
  if (!composited_)
    gtk_widget_shape_combine_region(window_, region);
  cairo_region_destroy(region);
}

void GtkLauncherWindow::setAccessibilityLabel(const std::string& label) {
  atk_object_set_name(gtk_widget_get_accessible(button_), label.c_str());
}

void GtkLauncherWindow::setToolTip(const std::string& text) {
  gtk_widget_set_tooltip_text(button_, text.c_str());
}

std::unique_ptr<LauncherWindow> GtkLauncherWindows::makeWindow(LauncherWindowDelegate& delegate,
                                                               Size size) {
  return std::make_unique<GtkLauncherWindow>(delegate, size);
}

std::shared_ptr<LauncherImage> GtkLauncherWindows::loadImage(const std::filesystem::path& path) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  // Cairo reports a missing or unreadable file through a surface in an error state, not a null
  // pointer, and that surface is released like any other.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return std::make_shared<CairoLauncherImage>(surface);
}

bool GtkLauncherWindows::reduceMotion() const {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings)
    return false;
  // Starts as TRUE so that motion is reduced only when the setting is read as off.
  gboolean animations = TRUE;
  g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
  return !animations;
}

} // namespace zindle
