/*
 * Draws a NativeCardsView with GTK 3 widgets and feeds clicks, keys, drags and focus moves back to
 * it. render() lays the view out, places the fixed widgets, and calls renderRows(), which binds a
 * pooled set of widgets to each card near the visible area; scrolling calls renderRows() alone.
 * Handlers pass input to the view and draw again where the view's own state changed. Row widgets
 * outlive the card they show, so code has to find them by card id through active_ and wipe them on
 * release. Keyboard focus is tracked by card, since hiding or disabling a widget takes the focus
 * from it.
 */
#include "cardlist/native_cards_view_gtk.h"

#include "base/secret_bytes.h"
#include "base/unicode.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/gtk_panel_window.h"
#include "windows/protected_copy_views_gtk.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace zindle {

// The list's colours. The light palette is the list's own; the dark one follows
// the page's dark variant of the default theme. Text keeps at least 4.5:1 against
// the card and the background, icons and the focus ring at least 3:1.
struct GtkNativeCardsSurface::Palette {
  // Components from 0 to 255; paint() divides them for cairo and css() writes them as they are.
  struct Rgb {
    int r, g, b;
  };
  Rgb ink, secondary, accent, line, background, card, filled, onFilled, error, ring, selection;
  double pressedWhite, pressedAlpha; // the tint a pressed button takes
};

namespace {

using Part = NativeCardPart;

// Pixels the pointer must pass before a press becomes a drag. Moving 3 across and 4 down is
// exactly 5 and does not start one yet.
constexpr double kDragThreshold = 5;
constexpr int kDragIconWidth = 180;
constexpr int kDragIconHeight = 32;

// Rounds to the nearest pixel, halves away from zero: 10.5 becomes 11. Position and size are
// rounded separately.
int px(double value) {
  return static_cast<int>(std::lround(value));
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // The radius is held between 0 and half the shorter side, so that the corner arcs cannot
  // overlap: a box of 180 × 32 asked for 24 gets 16. The function only lays the path; the caller
  // fills or strokes it.
  r = std::max(0.0, std::min(r, std::min(w, h) / 2));
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

using Palette = GtkNativeCardsSurface::Palette;
using Rgb = Palette::Rgb;

// Both palettes list their values in the order of Palette's fields. The last two give the pressed
// tint: black at 4.5% here, white at 7% in the dark palette.
constexpr Palette kLightPalette = {
    {23, 23, 23}, {108, 108, 108}, {56, 56, 56},  {227, 227, 227}, {246, 246, 246}, {255, 255, 255},
    {56, 56, 56}, {255, 255, 255}, {224, 27, 36}, {44, 95, 214},   {44, 95, 214},   0,
    0.045};
constexpr Palette kDarkPalette = {{236, 236, 238},
                                  {169, 169, 179},
                                  {214, 214, 220},
                                  {71, 72, 78},
                                  {30, 31, 34},
                                  {42, 43, 47},
                                  {220, 220, 226},
                                  {30, 31, 34},
                                  {255, 138, 128},
                                  {143, 176, 255},
                                  {44, 95, 214},
                                  1,
                                  0.07};

std::string css(const Rgb& c, double alpha = 1) {
  char text[48];
  if (alpha < 1)
    std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.3f)", c.r, c.g, c.b, alpha);
  else
    std::snprintf(text, sizeof text, "rgb(%d,%d,%d)", c.r, c.g, c.b);
  return text;
}

void paint(cairo_t* cr, const Rgb& c, double alpha = 1) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

// The colours of one palette, for the list under `scope`.
std::string paletteStyle(const std::string& scope, const Palette& p) {
  std::string style;
  // Puts the scope before each selector and joins them with commas. With the scope
  // .zindle-native-list, " button" and " checkbutton" become ".zindle-native-list button,
  // .zindle-native-list checkbutton". The leading space makes a selector match descendants; the
  // empty selector is the list itself.
  const auto rule = [&](std::initializer_list<const char*> selectors,
                        const std::string& declarations) {
    const char* separator = "";
    for (const char* selector : selectors) {
      style += separator + scope + selector;
      separator = ", ";
    }
    style += " { " + declarations + "; }\n";
  };
  const int pressed = static_cast<int>(p.pressedWhite * 255);
  rule({""}, "color: " + css(p.ink));
  rule({" label"}, "color: " + css(p.secondary));
  rule({" label.ink", " label.file-title"}, "color: " + css(p.ink));
  rule({" label.accent"}, "color: " + css(p.accent));
  rule({" label.notice"}, "background-color: " + css(p.card));
  rule({" label.notice.error"}, "color: " + css(p.error));
  rule({" textview", " textview text"}, "background-color: transparent; color: " + css(p.ink));
  // The placeholder of an empty memo.
  rule({" textview:disabled text"}, "color: " + css(p.secondary));
  rule({" textview text selection"}, "background-color: " + css(p.selection) + "; color: white");
  rule({" button"}, "color: " + css(p.secondary));
  rule({" button:active"}, "background-color: " + css({pressed, pressed, pressed}, p.pressedAlpha));
  rule({" button.outline"}, "border: 1px solid " + css(p.line));
  rule({" button.filled"}, "background-color: " + css(p.filled) + "; color: " + css(p.onFilled));
  rule({" button.filled:active"}, "background-color: " + css(p.filled, 0.75));
  // The rule for labels above would otherwise colour the text inside a button too. Inheriting
  // gives icon and text the button's own colour, such as onFilled on a filled button.
  rule({" button image", " button label"}, "color: inherit");
  rule({" button", " checkbutton"}, "outline-color: " + css(p.ring));
  return style;
}

// Sizes and shapes come first and are shared by both palettes. The dark rules need two classes on
// the list, so they outweigh the light ones whenever followTheme() has set "dark".
std::string style(const std::string& family) {
  // The focus ring is the page's: a solid line two pixels wide just outside.
  return ".zindle-native-list { font-family: \"" + family +
         "\"; font-size: 11px; }\n"
         ".zindle-native-list label.accent { font-size: 10px; }\n"
         ".zindle-native-list label.memo-title { font-size: 11px; font-weight: normal; }\n"
         ".zindle-native-list label.file-title { font-size: 12px; font-weight: 600; }\n"
         ".zindle-native-list label.mask { font-size: 16px; }\n"
         ".zindle-native-list label.small { font-size: 10px; }\n"
         ".zindle-native-list label.empty { font-size: 12px; }\n"
         ".zindle-native-list label.notice { font-size: 11px; }\n"
         ".zindle-native-list textview, .zindle-native-list textview text { font-size: 14px; }\n"
         ".zindle-native-list button { background: none; border: none; box-shadow: none; "
         "padding: 0; margin: 0; min-height: 0; min-width: 0; font-size: 11px; "
         "border-radius: 7px; outline-style: solid; outline-width: 2px; outline-offset: 1px; "
         "-gtk-outline-radius: 8px; }\n"
         ".zindle-native-list button:disabled { opacity: 0.45; }\n"
         ".zindle-native-list checkbutton { padding: 0; margin: 0; outline-style: solid; "
         "outline-width: 2px; outline-offset: 1px; -gtk-outline-radius: 4px; }\n" +
         paletteStyle(".zindle-native-list", kLightPalette) +
         paletteStyle(".zindle-native-list.dark", kDarkPalette);
}

// Whether the desktop asks for a theme's dark variant, as WebKitGTK decides the
// page's prefers-color-scheme, so that the list and the page around it agree.
bool prefersDarkVariant() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings)
    return false;
  gboolean preferDark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &theme,
               nullptr);
  // The property read returns a copy of the theme's name, which this frees on every way out.
  const GCharPtr held(theme);
  // The explicit preference decides first. After it the GTK_THEME variable, when set, hides the
  // theme setting altogether: GTK_THEME=Adwaita gives light even if the setting names a theme
  // ending in -dark, while Adwaita:dark gives dark.
  if (preferDark)
    return true;
  const auto dark = [](const char* name) {
    return name && (g_str_has_suffix(name, "-dark") || g_str_has_suffix(name, "-Dark") ||
                    g_str_has_suffix(name, ":dark"));
  };
  if (const char* chosen = g_getenv("GTK_THEME"))
    return dark(chosen);
  return dark(theme);
}

void addClass(GtkWidget* widget, const char* name) {
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), name);
}

void setClass(GtkWidget* widget, const char* name, bool on) {
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  if (on)
    gtk_style_context_add_class(context, name);
  else
    gtk_style_context_remove_class(context, name);
}

void setAccessibleName(GtkWidget* widget, const std::string& name) {
  if (AtkObject* accessible = gtk_widget_get_accessible(widget))
    atk_object_set_name(accessible, name.c_str());
}

// Plain text only: no markup, no mnemonics.
void setLabel(GtkWidget* label, const std::string& text, bool tooltip = false) {
  gtk_label_set_text(GTK_LABEL(label), text.c_str());
  // An empty text takes the tooltip away. Without `tooltip` the present one is left as it is.
  if (tooltip)
    gtk_widget_set_tooltip_text(label, text.empty() ? nullptr : text.c_str());
}

// Starts a label left-aligned and on a single line. Callers add ellipsizing, centring or wrapping
// where they need it.
GtkWidget* makeLabel(const char* styleClass) {
  GtkWidget* label = gtk_label_new("");
  gtk_label_set_use_markup(GTK_LABEL(label), FALSE);
  gtk_label_set_use_underline(GTK_LABEL(label), FALSE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  if (styleClass)
    addClass(label, styleClass);
  return label;
}

GtkWidget* makeButton(const NativeCardButtonSpec& spec) {
  GtkWidget* button = gtk_button_new();
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  // A mouse click on the button leaves the keyboard focus where it is; Tab can still reach the
  // button.
  gtk_widget_set_focus_on_click(button, FALSE);
  GtkWidget* image = gtk_image_new_from_icon_name(GtkNativeCardsSurface::iconName(spec.symbol),
                                                  GTK_ICON_SIZE_BUTTON);
  gtk_image_set_pixel_size(GTK_IMAGE(image), 13);
  gtk_button_set_image(GTK_BUTTON(button), image);
  // GTK may hide the icon of a button that also has a label, depending on the desktop's settings.
  // This keeps it visible.
  gtk_button_set_always_show_image(GTK_BUTTON(button), TRUE);
  // A spec with an empty title makes an icon-only button. Its label then serves as tooltip and
  // accessible name, so the button still has a name.
  if (*spec.title) {
    gtk_button_set_use_underline(GTK_BUTTON(button), FALSE);
    gtk_button_set_label(GTK_BUTTON(button), spec.title);
    gtk_button_set_image_position(GTK_BUTTON(button), GTK_POS_LEFT);
  }
  gtk_widget_set_tooltip_text(button, spec.label);
  setAccessibleName(button, spec.label);
  if (spec.outline)
    addClass(button, "outline");
  if (spec.filled)
    addClass(button, "filled");
  return button;
}

void setIcon(GtkWidget* button, const std::string& symbol) {
  if (GtkWidget* image = gtk_button_get_image(GTK_BUTTON(button)))
    gtk_image_set_from_icon_name(GTK_IMAGE(image), GtkNativeCardsSurface::iconName(symbol),
                                 GTK_ICON_SIZE_BUTTON);
}

// Works for both container types used here, which have separate move functions. The size request
// is a minimum: GTK gives a widget more room if its content needs it. Negative sizes are raised to
// 0, because GTK reads -1 as no request.
void place(GtkWidget* parent, GtkWidget* child, const Rect& frame) {
  if (GTK_IS_LAYOUT(parent))
    gtk_layout_move(GTK_LAYOUT(parent), child, px(frame.x), px(frame.y));
  else
    gtk_fixed_move(GTK_FIXED(parent), child, px(frame.x), px(frame.y));
  gtk_widget_set_size_request(child, std::max(px(frame.width), 0), std::max(px(frame.height), 0));
}

// The visible children of `container` in their order on screen: top to bottom,
// then left to right, as GTK orders Tab.
std::vector<GtkWidget*> inScreenOrder(GtkWidget* container) {
  // Sorts by the last allocations, so the order is right only once the children have been laid out
  // where they now belong. Children at the same point keep the container's order.
  std::vector<GtkWidget*> children;
  GList* all = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* it = all; it; it = it->next)
    if (gtk_widget_get_visible(GTK_WIDGET(it->data)))
      children.push_back(GTK_WIDGET(it->data));
  // Only the list cells belong to the caller; the widgets stay with the container.
  g_list_free(all);
  std::stable_sort(children.begin(), children.end(), [](GtkWidget* a, GtkWidget* b) {
    GtkAllocation first;
    GtkAllocation second;
    gtk_widget_get_allocation(a, &first);
    gtk_widget_get_allocation(b, &second);
    return first.y != second.y ? first.y < second.y : first.x < second.x;
  });
  return children;
}

// UTF-16 offset of a character offset of the buffer's text.
std::int64_t utf16Offset(const std::string& text, int characters) {
  // Walks the UTF-8 text one character at a time, skipping continuation bytes, and counts the
  // UTF-16 units of the part walked. In "a😀b" two characters end at byte 5 and give offset 3,
  // because the emoji takes two units. A count past the end stops at the end of the text.
  std::size_t byte = 0;
  for (int n = 0; n < characters && byte < text.size(); ++n) {
    ++byte;
    while (byte < text.size() && (static_cast<unsigned char>(text[byte]) & 0xC0) == 0x80)
      ++byte;
  }
  return static_cast<std::int64_t>(unicode::utf16Length(std::string_view(text).substr(0, byte)));
}

// Ctrl and a letter (`letter`, lower case) by its symbol or by the physical key
// that types it in any of the keyboard's layouts, so that Ctrl+N and Ctrl+F also
// work while a Korean layout gives a jamo.
bool isControlKey(const GdkEventKey* event, guint letter) {
  // Ctrl must be the only modifier, so Ctrl+Shift+N does not match. Caps Lock is outside the mask
  // and may be on, which is why the key symbol is lowered before it is compared.
  if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK)
    return false;
  if (gdk_keyval_to_lower(event->keyval) == letter)
    return true;
  GdkKeymap* keymap = gdk_keymap_get_for_display(
      event->window ? gdk_window_get_display(event->window) : gdk_display_get_default());
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keyval(keymap, letter, &keys, &count))
    return false;
  // The keymap lists each key that types the letter in some layout. A match on the hardware key
  // code accepts the press whatever symbol the active layout gives it.
  const bool found = std::any_of(keys, keys + count, [event](const GdkKeymapKey& key) {
    return key.keycode == event->hardware_keycode;
  });
  g_free(keys);
  return found;
}

} // namespace

// The widgets of one card on screen, with what is needed to handle their events. A Row is made
// once in acquire(), then moves between active_ and pool_ and shows different cards over time.
// Signal handlers keep a plain pointer to it, so it has to stay at one address; moving the
// unique_ptr that owns it does not change that.
struct GtkNativeCardsSurface::Row {
  GtkNativeCardsSurface* owner = nullptr;
  std::string id;
  double radius = 14;
  GtkWidget* box = nullptr; // a GtkFixed in the document
  // Indexed by NativeCardRow::index(), in the same order as the arrays of NativeCardRow::State
  // that apply() walks.
  std::array<GtkWidget*, kNativeCardPartCount> parts{};
  GtkWidget* fileIcon = nullptr;
  // What the body shows: the text last set on it. The body is read from here, never
  // back from GTK, whose every copy would be freed unwiped.
  std::string bodyText;
  // Identifies the check button's toggled handler, which apply() blocks while it sets the button
  // from the model.
  gulong selectionHandler = 0;
  // The handle's press, for the drag threshold.
  bool pressed = false;
  // In screen coordinates, so that the distance stays right even if the handle moves under the
  // pointer.
  double pressX = 0;
  double pressY = 0;

  GtkWidget* part(Part p) const { return parts[NativeCardRow::index(p)]; }
};

// The GTK callbacks. `data` is the surface for the list, document, toolbar and window, and the Row
// for the drawing and input of a row's parts; focusChanged and rowFocus take what their own lines
// say or nothing. An action can change or recycle rows before it returns, so callbacks copy the
// card's id first and do not read the Row afterwards.
struct GtkNativeCardsSurface::Signals {
  static gboolean drawBackground(GtkWidget* widget, cairo_t* cr, gpointer data) {
    paint(cr, static_cast<GtkNativeCardsSurface*>(data)->palette().background);
    cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget),
                    gtk_widget_get_allocated_height(widget));
    cairo_fill(cr);
    // Returning FALSE lets GTK go on to draw the children over the background.
    return FALSE;
  }

  // The focus ring of the page: two pixels in the ring's colour, inside `width` ×
  // `height` at (x, y).
  static void ring(cairo_t* cr, const Palette& palette, double x, double y, double width,
                   double height, double radius) {
    // The line is 2 wide and centred on its path, so insetting the path by 1 makes it cover
    // exactly the outermost two pixels and stay inside the widget.
    roundedRect(cr, x + 1, y + 1, width - 2, height - 2, radius);
    paint(cr, palette.ring);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  }

  static gboolean drawRow(GtkWidget* widget, cairo_t* cr, gpointer data) {
    const Row* row = static_cast<const Row*>(data);
    const Palette& palette = row->owner->palette();
    const double w = gtk_widget_get_allocated_width(widget);
    const double h = gtk_widget_get_allocated_height(widget);
    // A line one pixel wide is sharp when its centre lies on half a pixel, hence the 0.5. The fill
    // keeps the path so that the border follows the same outline.
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, row->radius);
    paint(cr, palette.card);
    cairo_fill_preserve(cr);
    paint(cr, palette.line);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The card and the memo show a ring only when GTK wants focus visible, which is normally after
    // keyboard use.
    if (gtk_widget_has_visible_focus(widget))
      ring(cr, palette, 0, 0, w, h, row->radius);
    // A text view draws no focus of its own: the memo's ring is drawn around it.
    GtkWidget* body = row->part(Part::body);
    if (gtk_widget_get_visible(body) && gtk_widget_has_visible_focus(body)) {
      GtkAllocation box;
      GtkAllocation text;
      gtk_widget_get_allocation(widget, &box);
      gtk_widget_get_allocation(body, &text);
      // Both allocations count from the same ancestor window, since the row has none of its own,
      // while cairo's origin here is the row's corner. A body at (40, 130) in a row at (14, 100)
      // gets its ring at (22, 27), 4 pixels out at the sides and 3 above and below.
      ring(cr, palette, text.x - box.x - 4, text.y - box.y - 3, text.width + 8, text.height + 6, 5);
    }
    return FALSE;
  }

  static gboolean drawIconBox(GtkWidget* widget, cairo_t* cr, gpointer data) {
    roundedRect(cr, 0.5, 0.5, gtk_widget_get_allocated_width(widget) - 1,
                gtk_widget_get_allocated_height(widget) - 1, 9);
    paint(cr, static_cast<const Row*>(data)->owner->palette().line);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    return FALSE;
  }

  static gboolean drawDivider(GtkWidget* widget, cairo_t* cr, gpointer data) {
    paint(cr, static_cast<const Row*>(data)->owner->palette().line);
    cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget),
                    gtk_widget_get_allocated_height(widget));
    cairo_fill(cr);
    return TRUE;
  }

  static gboolean drawHandle(GtkWidget* widget, cairo_t* cr, gpointer data) {
    const Palette& palette = static_cast<const Row*>(data)->owner->palette();
    const double w = gtk_widget_get_allocated_width(widget);
    const double h = gtk_widget_get_allocated_height(widget);
    const double mx = w / 2;
    const double my = h / 2;
    paint(cr, palette.secondary);
    // Six squares of 2 × 2 pixels in two columns and three rows around the centre. In a handle 20
    // wide the columns cover 6 to 8 and 12 to 14.
    for (const double dx : {-3.0, 3.0})
      for (const double dy : {-6.0, 0.0, 6.0})
        cairo_rectangle(cr, mx + dx - 1, my + dy - 1, 2, 2);
    cairo_fill(cr);
    // Unlike the card, the handle shows its ring for any focus, including the one a mouse press
    // gives it in handlePress().
    if (gtk_widget_has_focus(widget))
      ring(cr, palette, 0, 0, w, h, 5);
    return TRUE;
  }

  static void rowButton(GtkButton* button, gpointer data) {
    Row* row = static_cast<Row*>(data);
    const auto which = static_cast<std::size_t>(
        GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(button), "zindle-part")));
    // The row may be recycled by what the action starts; its id is taken first.
    const std::string id = row->id;
    GtkNativeCardsSurface* owner = row->owner;
    owner->view_.rowButtonClicked(id, static_cast<Part>(which));
  }

  // Runs for the user's clicks only, because apply() blocks this handler while it sets the button.
  // The selection count in the toolbar changes with it, so the whole list is drawn again, not just
  // the row.
  static void selectionToggled(GtkToggleButton* toggle, gpointer data) {
    Row* row = static_cast<Row*>(data);
    const std::string id = row->id;
    GtkNativeCardsSurface* owner = row->owner;
    owner->view_.rowSelectionChanged(id, gtk_toggle_button_get_active(toggle));
    owner->render();
  }

  // The widget draws its ring, or the row (`data`) draws one around it.
  static gboolean focusChanged(GtkWidget* widget, GdkEventFocus*, gpointer data) {
    gtk_widget_queue_draw(data ? GTK_WIDGET(data) : widget);
    return FALSE;
  }

  // A card is a stop of its own, as on the page: Tab comes to the card, then to its
  // controls in the order they stand (top to bottom, then left to right); Shift+Tab
  // runs the other way and ends on the card. The arrows do not move the focus here.
  static gboolean rowFocus(GtkWidget* box, GtkDirectionType direction, gpointer) {
    const bool forward = direction == GTK_DIR_TAB_FORWARD;
    if (!forward && direction != GTK_DIR_TAB_BACKWARD) {
      // Without this, GTK's own container handling would run next and move the focus among the
      // row's parts.
      g_signal_stop_emission_by_name(box, "focus");
      return FALSE;
    }
    const std::vector<GtkWidget*> stops = inScreenOrder(box);
    const auto count = static_cast<std::ptrdiff_t>(stops.size());
    // Tries the controls one after another from index i in the direction of travel, and stops at
    // the first that accepts the focus. Insensitive controls and plain labels refuse it and are
    // passed over. An index outside the range tries nothing.
    const auto from = [&](std::ptrdiff_t i) {
      for (; i >= 0 && i < count; i += forward ? 1 : -1)
        if (gtk_widget_child_focus(stops[i], direction))
          return true;
      return false;
    };
    bool moved = false;
    if (gtk_widget_has_focus(box)) {
      // From the card itself, forward enters the first control. Backward leaves the row, so
      // nothing is moved here.
      moved = forward && from(0);
    } else if (GtkWidget* inner = gtk_container_get_focus_child(GTK_CONTAINER(box))) {
      const auto at = std::find(stops.begin(), stops.end(), inner) - stops.begin();
      // The focused control gets the first chance, in case it has further stops inside. Then come
      // its neighbours, and going backward past the first control ends on the card.
      moved = gtk_widget_child_focus(inner, direction) || from(forward ? at + 1 : at - 1);
      if (!moved && !forward) {
        gtk_widget_grab_focus(box);
        moved = true;
      }
    } else {
      // Coming in: forward to the card, backward to its last control.
      if (forward || !from(count - 1))
        gtk_widget_grab_focus(box);
      moved = true;
    }
    // The emission is stopped so that GTK's default handling does not look for a stop on its own.
    // The FALSE returned tells focusRow() to go on to the next card.
    if (!moved)
      g_signal_stop_emission_by_name(box, "focus");
    return moved;
  }

  // Moves the card one place with the plain arrows while its handle has the focus. The key is
  // consumed even when the view refuses the move, as it does while busy, so that it does not
  // scroll the list or move the focus instead.
  static gboolean handleKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    Row* row = static_cast<Row*>(data);
    int delta = 0;
    if (event->keyval == GDK_KEY_Up)
      delta = -1;
    else if (event->keyval == GDK_KEY_Down)
      delta = 1;
    else
      return FALSE;
    const std::string id = row->id;
    row->owner->view_.moveByKey(id, delta);
    return TRUE;
  }

  static gboolean handlePress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    Row* row = static_cast<Row*>(data);
    // A double click also sends its own event type after the second press; that one is ignored
    // here.
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY)
      return FALSE;
    gtk_widget_grab_focus(widget);
    gtk_widget_queue_draw(widget);
    row->pressed = true;
    row->pressX = event->x_root;
    row->pressY = event->y_root;
    return TRUE;
  }

  static gboolean handleRelease(GtkWidget*, GdkEventButton*, gpointer data) {
    static_cast<Row*>(data)->pressed = false;
    return FALSE;
  }

  static gboolean handleMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
    Row* row = static_cast<Row*>(data);
    // The button's state is checked as well as the flag, because a release may have gone to
    // another widget and left `pressed` set.
    if (!row->pressed || !(event->state & GDK_BUTTON1_MASK))
      return FALSE;
    if (std::hypot(event->x_root - row->pressX, event->y_root - row->pressY) <= kDragThreshold)
      return TRUE;
    // Cleared before the drag begins, so that further motion of the same press cannot begin a
    // second one.
    row->pressed = false;
    int x = 0;
    int y = 0;
    // The drag starts from the document, not the handle, so its starting point has to be in the
    // document's coordinates.
    gtk_widget_translate_coordinates(widget, row->owner->document_, px(event->x), px(event->y), &x,
                                     &y);
    row->owner->beginDrag(*row, x, y);
    return TRUE;
  }

  // Passes the selected part of the body to the view, with its position in UTF-16 units. For "a😀b"
  // with the emoji selected, GTK reports characters 1 to 2; the view gets location 1 and length 2.
  // Without a selection nothing is sent.
  static void copySelection(Row* row, GtkWidget* body) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(body));
    GtkTextIter start;
    GtkTextIter end;
    if (!gtk_text_buffer_get_selection_bounds(buffer, &start, &end))
      return;
    // The selection is cut from the text last set, never from a copy of GTK's.
    const std::string& text = row->bodyText;
    const glong characters = g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()));
    // Both offsets are held inside the stored text, with first <= last, so that the pointers below
    // stay within the string.
    const glong first = std::min<glong>(gtk_text_iter_get_offset(&start), characters);
    const glong last = std::clamp<glong>(gtk_text_iter_get_offset(&end), first, characters);
    std::string chosen(g_utf8_offset_to_pointer(text.c_str(), first),
                       g_utf8_offset_to_pointer(text.c_str(), last));
    const std::int64_t from = utf16Offset(text, static_cast<int>(first));
    const std::int64_t to = utf16Offset(text, static_cast<int>(last));
    const std::string id = row->id;
    // The text is moved, so this function keeps no copy of it; the view wipes what it was given.
    row->owner->view_.rowSelectionCopied(id, from, to - from, std::move(chosen));
  }

  // Draws the picture that follows the pointer: a small card with the title of the dragged one.
  // beginDrag() has set dragID_ before GTK calls this. If the card is no longer in the view, the
  // title is empty.
  static void dragBegin(GtkWidget*, GdkDragContext* context, gpointer data) {
    auto* self = static_cast<GtkNativeCardsSurface*>(data);
    std::string title;
    for (const Json& card : self->view_.cards())
      if (card["id"] == self->dragID_)
        title = stringMember(card, "title").value_or("");
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kDragIconWidth, kDragIconHeight);
    cairo_t* cr = cairo_create(surface);
    const Palette& palette = self->palette();
    roundedRect(cr, 0, 0, kDragIconWidth, kDragIconHeight, 8);
    paint(cr, palette.card);
    cairo_fill(cr);
    GObjectPtr<PangoLayout> layout(pango_cairo_create_layout(cr));
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, self->family_.c_str());
    pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    pango_layout_set_text(layout.get(), title.c_str(), -1);
    // Leaves 8 pixels at either side: 180 - 16 = 164 for the text, with an ellipsis when the title
    // is longer.
    pango_layout_set_width(layout.get(), (kDragIconWidth - 16) * PANGO_SCALE);
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    paint(cr, palette.ink);
    cairo_move_to(cr, 8, 8);
    pango_cairo_show_layout(cr, layout.get());
    cairo_destroy(cr);
    gtk_drag_set_icon_surface(context, surface);
    // GTK holds its own reference to the surface for the length of the drag.
    cairo_surface_destroy(surface);
  }

  static void dragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                          gpointer self) {
    // Answers a request for the dragged data with the card's id. A drop on this list does not ask
    // for it: dragDrop() goes by dragID_.
    const std::string& id = static_cast<GtkNativeCardsSurface*>(self)->dragID_;
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(id.data()), static_cast<int>(id.size()));
  }

  static void dragEnd(GtkWidget*, GdkDragContext*, gpointer self) {
    static_cast<GtkNativeCardsSurface*>(self)->dragID_.clear();
  }

  static bool ownDrag(GtkNativeCardsSurface* self, GdkDragContext* context) {
    // A drag from another application has no source widget here, and one from elsewhere in this
    // program has a different one. The id is checked too, since it is set only between beginDrag()
    // and dragEnd().
    return gtk_drag_get_source_widget(context) == self->document_ && !self->dragID_.empty();
  }

  static gboolean dragMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                             gpointer data) {
    auto* self = static_cast<GtkNativeCardsSurface*>(data);
    if (!ownDrag(self, context) || !self->view_.dragOperation(true, self->dragID_)) {
      // An action of 0 shows the pointer that no drop is possible here. The view is asked again on
      // each motion, so a drag stops being accepted when the list turns busy or leaves edit mode.
      gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
      return FALSE;
    }
    gdk_drag_status(context, GDK_ACTION_MOVE, time);
    return TRUE;
  }

  static gboolean dragDrop(GtkWidget*, GdkDragContext* context, gint, gint y, guint time,
                           gpointer data) {
    auto* self = static_cast<GtkNativeCardsSurface*>(data);
    if (!ownDrag(self, context)) {
      gtk_drag_finish(context, FALSE, FALSE, time);
      return FALSE;
    }
    // Copied because the action raised by the drop may run code that ends the drag, and dragEnd()
    // clears dragID_.
    const std::string id = self->dragID_;
    const double offset =
        gtk_adjustment_get_value(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(self->document_)));
    // y counts from the top of the visible area and the view's frames from the top of the
    // document. A drop at 120 with the list scrolled by 400 is at 520.
    const bool accepted = self->view_.acceptDrag(true, id, y + offset);
    // The FALSE asks for no deletion at the source: the move is carried out by the reorder action,
    // not by the drag's data.
    gtk_drag_finish(context, accepted, FALSE, time);
    return TRUE;
  }

  static void scrolled(GtkAdjustment*, gpointer data) {
    auto* self = static_cast<GtkNativeCardsSurface*>(data);
    // render() and renderRows() can change the adjustment themselves. Handling that here would
    // rebuild the rows in the middle of their own update.
    if (!self->rendering_)
      self->renderRows();
  }

  // Tab among the rows goes by the cards' order, not by where row widgets lay when
  // last laid out: a row that the scroll made or reused is not laid out before the
  // next key. Nothing else in the document takes the focus.
  static gboolean documentFocus(GtkWidget* document, GtkDirectionType direction, gpointer data) {
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD)
      return FALSE;
    if (static_cast<GtkNativeCardsSurface*>(data)->focusRow(direction == GTK_DIR_TAB_FORWARD))
      return TRUE;
    g_signal_stop_emission_by_name(document, "focus");
    return FALSE;
  }

  // Runs after the list's own focus handling, which failed: Tab past its last control
  // or Shift+Tab before its first, which the page takes on from the list's place. Only
  // a focus in the list leaves it; one coming in and finding nothing is not a leaving.
  static gboolean focusLeaving(GtkWidget*, GtkDirectionType direction, gpointer data) {
    auto* self = static_cast<GtkNativeCardsSurface*>(data);
    if ((direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) ||
        !self->hasFocus())
      return FALSE;
    self->view_.focusLeft(direction == GTK_DIR_TAB_FORWARD);
    return TRUE;
  }

  // Keys anywhere in the panel, seen on the panel's window before the focus widget
  // (the web view, or the list). While the list shows, Ctrl+N opens what its add
  // button opens (the page hides its own then), and Ctrl+F outside the page takes
  // the focus to the page's search. Alt+↑/↓ moves the card the focus is in. With
  // the page's own list, a key that finds no focus in the panel goes to the page.
  static gboolean panelKey(GtkWidget* window, GdkEventKey* event, gpointer data) {
    // Returning TRUE consumes the key, so the focused widget does not get it; FALSE passes it on.
    // While the privacy shield shows, every key is passed on untouched.
    auto* self = static_cast<GtkNativeCardsSurface*>(data);
    if (gtk_widget_get_visible(self->panel_.privacyShield()))
      return FALSE;
    const bool newCard = isControlKey(event, GDK_KEY_n);
    const bool find = isControlKey(event, GDK_KEY_f);
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    if (self->isHidden()) {
      if ((newCard || find) && !focus)
        self->panel_.focusWebView();
      return FALSE;
    }
    if (newCard) {
      // The view ignores the press while its add button is hidden or disabled, as in edit mode or
      // while busy. The key is consumed all the same, so the page does not act on it.
      self->view_.toolbarClicked(NativeToolbarButton::add);
      self->render();
      return TRUE;
    }
    // With the focus in the page, the key is left to the page, which handles its own search.
    if (find && (!focus || self->hasFocus())) {
      self->view_.searchKey();
      return TRUE;
    }
    const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    const bool up = event->keyval == GDK_KEY_Up || event->keyval == GDK_KEY_KP_Up;
    const bool down = event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_KP_Down;
    if (mods == GDK_MOD1_MASK && (up || down)) {
      const std::string id = self->rowWithFocus();
      // The focus is in the page or on the toolbar: there is no card to move, and the key goes on
      // to its widget.
      if (id.empty())
        return FALSE;
      self->view_.moveByKey(id, up ? -1 : 1);
      return TRUE;
    }
    return FALSE;
  }

  static void toolbarClicked(GtkButton* button, gpointer data) {
    auto* self = static_cast<GtkNativeCardsSurface*>(data);
    const auto which = static_cast<NativeToolbarButton>(
        GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(button), "zindle-toolbar")));
    self->view_.toolbarClicked(which);
    self->render();
  }
};

namespace {

// The document carries the surface under this key, which is how listedOf() tells it from a row. A
// row has no such entry and lists its own visible children.
constexpr const char* kSurfaceKey = "zindle-native-surface";
constexpr const char* kListName = "카드";

// Screen readers are given the list's rows, and each row's parts, in their order
// on screen. GTK's own accessibles list children in the order they were first put,
// which the row pool keeps whatever card a row shows now, and which for a row's
// parts is their stacking order.
typedef struct {
  GtkContainerAccessible parent;
} ZindleScreenOrderAccessible;
typedef struct {
  GtkContainerAccessibleClass parent;
} ZindleScreenOrderAccessibleClass;

G_DEFINE_TYPE(ZindleScreenOrderAccessible, zindle_screen_order_accessible,
              GTK_TYPE_CONTAINER_ACCESSIBLE)

std::vector<GtkWidget*> listedOf(AtkObject* object) {
  // An accessible can outlive its widget when a screen reader still holds it. It then has no
  // widget and reports no children.
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
  if (!widget)
    return {};
  if (const auto* surface = static_cast<const GtkNativeCardsSurface*>(
          g_object_get_data(G_OBJECT(widget), kSurfaceKey)))
    return surface->listedWidgets();
  return inScreenOrder(widget);
}

gint listedCount(AtkObject* object) {
  return static_cast<gint>(listedOf(object).size());
}

AtkObject* listedChild(AtkObject* object, gint index) {
  const std::vector<GtkWidget*> widgets = listedOf(object);
  if (index < 0 || static_cast<std::size_t>(index) >= widgets.size())
    return nullptr;
  // ATK expects a new reference from this call, which the caller gives up.
  return ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(widgets[index])));
}

void zindle_screen_order_accessible_class_init(ZindleScreenOrderAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = listedCount;
  atk->ref_child = listedChild;
}

void zindle_screen_order_accessible_init(ZindleScreenOrderAccessible*) {}

// The document: a layout whose accessible lists the shown rows.
typedef struct {
  GtkLayout parent;
} ZindleCardDocument;
typedef struct {
  GtkLayoutClass parent;
} ZindleCardDocumentClass;

G_DEFINE_TYPE(ZindleCardDocument, zindle_card_document, GTK_TYPE_LAYOUT)

void zindle_card_document_class_init(ZindleCardDocumentClass* klass) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass),
                                       zindle_screen_order_accessible_get_type());
}

void zindle_card_document_init(ZindleCardDocument*) {}

// A row: a fixed container whose accessible lists its parts as they stand.
typedef struct {
  GtkFixed parent;
} ZindleCardRow;
typedef struct {
  GtkFixedClass parent;
} ZindleCardRowClass;

G_DEFINE_TYPE(ZindleCardRow, zindle_card_row, GTK_TYPE_FIXED)

void zindle_card_row_class_init(ZindleCardRowClass* klass) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass),
                                       zindle_screen_order_accessible_get_type());
}

void zindle_card_row_init(ZindleCardRow*) {}

GtkTargetEntry dragTarget() {
  // The drag is offered within this application only. GTK's struct wants a non-const string, but
  // the name is only read.
  return GtkTargetEntry{const_cast<gchar*>(kNativeCardDragType), GTK_TARGET_SAME_APP, 0};
}

} // namespace

// Translates the symbol names of the view and row models to names from the desktop's icon theme.
// An unknown symbol gives the theme's missing-image icon instead of an empty button. The returned
// strings are literals and need no freeing.
const char* GtkNativeCardsSurface::iconName(const std::string& symbol) {
  static const std::map<std::string, const char*> names = {
      {"pencil", "document-edit-symbolic"},
      {"bookmark", "bookmark-new-symbolic"},
      {"bookmark.fill", "user-bookmarks-symbolic"},
      {"square.on.square", "edit-copy-symbolic"},
      {"eye", "view-reveal-symbolic"},
      {"eye.slash", "view-conceal-symbolic"},
      {"folder", "folder-symbolic"},
      {"square.and.arrow.down", "document-save-symbolic"},
      {"lock", "changes-prevent-symbolic"},
      {"lock.open", "changes-allow-symbolic"},
      {"doc", "text-x-generic-symbolic"},
      {"doc.text", "x-office-document-symbolic"},
      {"plus", "list-add-symbolic"},
      {"line.3.horizontal", "open-menu-symbolic"},
      {"checkmark.circle", "emblem-ok-symbolic"},
      {"trash", "user-trash-symbolic"},
  };
  const auto it = names.find(symbol);
  return it == names.end() ? "image-missing" : it->second;
}

// Builds the fixed widgets, connects the handlers and hands the finished layer to the panel. Rows
// are not made here but in renderRows(). The panel and the view are kept by reference and have to
// outlive the surface.
GtkNativeCardsSurface::GtkNativeCardsSurface(GtkPanelWindow& panel, NativeCardsView& view,
                                             std::string fontFamily)
    : panel_(panel), view_(view), family_(std::move(fontFamily)),
      root_(gtk_layout_new(nullptr, nullptr)), scroller_(gtk_scrolled_window_new(nullptr, nullptr)),
      document_(GTK_WIDGET(g_object_new(zindle_card_document_get_type(), nullptr))),
      toolbar_(gtk_fixed_new()), notice_(makeLabel("notice")), empty_(makeLabel("empty")) {
  // Takes a reference of its own, so that root_ stays valid after the panel lets go of it in the
  // destructor.
  g_object_ref_sink(root_);
  // The style is the list's own: every selector starts at the list.
  static bool styled = false;
  // The stylesheet belongs to the screen, not to one list, so adding it for every surface would
  // pile up copies. Its priority is one above the application level, so it wins over rules at that
  // level.
  if (!styled) {
    GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), style(family_).c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(provider.get()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    styled = true;
  }
  addClass(root_, "zindle-native-list");
  setAccessibleName(root_, NativeCardsView::kAccessibleName);
  g_object_set_data(G_OBJECT(document_), kSurfaceKey, this);
  if (AtkObject* accessible = gtk_widget_get_accessible(document_)) {
    atk_object_set_role(accessible, ATK_ROLE_LIST);
    atk_object_set_name(accessible, kListName);
  }
  followTheme();
  for (const char* setting :
       {"notify::gtk-theme-name", "notify::gtk-application-prefer-dark-theme"})
    g_signal_connect_swapped(gtk_settings_get_default(), setting,
                             G_CALLBACK(+[](GtkNativeCardsSurface* self) { self->followTheme(); }),
                             this);
  g_signal_connect(root_, "draw", G_CALLBACK(Signals::drawBackground), this);
  g_signal_connect(document_, "draw", G_CALLBACK(Signals::drawBackground), this);

  // The rows are laid out to the list's width, so there is nothing to scroll sideways.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller_), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller_), TRUE);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller_), GTK_SHADOW_NONE);
  gtk_container_add(GTK_CONTAINER(scroller_), document_);
  gtk_layout_put(GTK_LAYOUT(root_), scroller_, 0, 0);
  gtk_layout_put(GTK_LAYOUT(root_), toolbar_, 0, 0);
  gtk_layout_put(GTK_LAYOUT(root_), notice_, 0, 0);
  // makeLabel() sets a single line, but a notice may need to wrap.
  gtk_label_set_single_line_mode(GTK_LABEL(notice_), FALSE);
  gtk_label_set_line_wrap(GTK_LABEL(notice_), TRUE);
  if (AtkObject* accessible = gtk_widget_get_accessible(notice_)) {
    atk_object_set_role(accessible, ATK_ROLE_ALERT);
    atk_object_set_name(accessible, NativeCardsView::kNoticeLabel);
  }
  gtk_label_set_xalign(GTK_LABEL(empty_), 0.5);
  gtk_layout_put(GTK_LAYOUT(document_), empty_, 0, 0);
  g_signal_connect(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(document_)), "value-changed",
                   G_CALLBACK(Signals::scrolled), this);
  g_signal_connect(document_, "focus", G_CALLBACK(Signals::documentFocus), this);
  g_signal_connect_after(root_, "focus", G_CALLBACK(Signals::focusLeaving), this);

  for (std::size_t i = 0; i < NativeCardsView::toolbarSpecs().size(); ++i) {
    GtkWidget* button = makeButton(NativeCardsView::toolbarSpecs()[i]);
    // The index doubles as the NativeToolbarButton value that the click handler reads back, so
    // toolbarButtons_ keeps the enum's order.
    g_object_set_data(G_OBJECT(button), "zindle-toolbar", GSIZE_TO_POINTER(i));
    g_signal_connect(button, "clicked", G_CALLBACK(Signals::toolbarClicked), this);
    gtk_fixed_put(GTK_FIXED(toolbar_), button, 0, 0);
    toolbarButtons_.push_back(button);
  }

  // Drags of a row's handle start on the document, which alone takes them.
  GtkTargetEntry target = dragTarget();
  // No default behaviour is asked of GTK, so dragMotion() and dragDrop() have to answer each event
  // themselves, including the refusals.
  gtk_drag_dest_set(document_, static_cast<GtkDestDefaults>(0), &target, 1, GDK_ACTION_MOVE);
  g_signal_connect(document_, "drag-begin", G_CALLBACK(Signals::dragBegin), this);
  g_signal_connect(document_, "drag-data-get", G_CALLBACK(Signals::dragDataGet), this);
  g_signal_connect(document_, "drag-end", G_CALLBACK(Signals::dragEnd), this);
  g_signal_connect(document_, "drag-motion", G_CALLBACK(Signals::dragMotion), this);
  g_signal_connect(document_, "drag-drop", G_CALLBACK(Signals::dragDrop), this);

  g_signal_connect(panel_.window(), "key-press-event", G_CALLBACK(Signals::panelKey), this);

  gtk_widget_show_all(root_);
  // After the first show, a show_all from a parent skips the whole list. Otherwise it would bring
  // back parts that render() has hidden, such as the notice.
  gtk_widget_set_no_show_all(root_, TRUE);
  gtk_widget_hide(notice_);
  panel_.addListLayer(root_);
}

GtkNativeCardsSurface::~GtkNativeCardsSurface() {
  // The settings and the panel's window live on after the list, so their handlers have to be cut
  // before this object goes. The document's link back is cleared for the same reason: a screen
  // reader may still hold its accessible.
  g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
  g_object_set_data(G_OBJECT(document_), kSurfaceKey, nullptr);
  g_signal_handlers_disconnect_by_data(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(document_)),
                                       this);
  g_signal_handlers_disconnect_by_data(panel_.window(), this);
  // Rows in the pool need no wiping here, because release() wiped them when they went in.
  for (auto& [id, row] : active_) {
    ProtectedCopyTextView::wipe(row->part(Part::body));
    wipeString(row->bodyText);
  }
  panel_.removeListLayer();
  gtk_widget_destroy(root_);
  g_object_unref(root_);
}

void GtkNativeCardsSurface::setFrame(const Rect& frame) {
  // Keeps the size for the next render(); the contents stay laid out for the old frame until then.
  frame_ = frame;
  panel_.setListLayerFrame(frame);
}

void GtkNativeCardsSurface::setHidden(bool hidden) {
  gtk_widget_set_visible(root_, !hidden);
}

bool GtkNativeCardsSurface::isHidden() const {
  return !gtk_widget_get_visible(root_);
}

const GtkNativeCardsSurface::Palette& GtkNativeCardsSurface::palette() const {
  return dark_ ? kDarkPalette : kLightPalette;
}

void GtkNativeCardsSurface::followTheme() {
  // Runs at construction and whenever the desktop's theme changes. The class switches the colours
  // that come from CSS, and the redraw those painted with cairo from palette().
  dark_ = prefersDarkVariant();
  setClass(root_, "dark", dark_);
  gtk_widget_queue_draw(root_);
}

std::vector<GtkWidget*> GtkNativeCardsSurface::listedWidgets() const {
  std::vector<GtkWidget*> widgets;
  if (gtk_widget_get_visible(empty_))
    widgets.push_back(empty_);
  // Rows are listed in the order renderRows() put them, which is the cards' order, with the
  // empty-list text first when it shows.
  widgets.insert(widgets.end(), listedRows_.begin(), listedRows_.end());
  return widgets;
}

// Gives the id of the card whose box or inner control has the focus, or an empty string. Callers
// keep the id rather than the widget, because the widget may show another card after the next
// renderRows().
std::string GtkNativeCardsSurface::rowWithFocus() const {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(panel_.window()));
  if (!focus)
    return {};
  for (const auto& [id, row] : active_)
    if (focus == row->box || gtk_widget_is_ancestor(focus, row->box))
      return id;
  return {};
}

bool GtkNativeCardsSurface::hasFocus() const {
  GtkWidget* toplevel = gtk_widget_get_toplevel(root_);
  // Before the list is placed in a window its topmost widget is not a window, and there is no
  // focus to have.
  GtkWidget* focus = GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
  return focus && (focus == root_ || gtk_widget_is_ancestor(focus, root_));
}

bool GtkNativeCardsSurface::takeFocus(bool forward) {
  // GTK cannot focus into a list that is not on screen yet, even if it is set visible. Returning
  // false lets the caller keep the focus.
  if (isHidden() || !gtk_widget_get_mapped(root_))
    return false;
  if (hasFocus())
    return true;
  return gtk_widget_child_focus(root_, forward ? GTK_DIR_TAB_FORWARD : GTK_DIR_TAB_BACKWARD);
}

// Moves the focus to the next stop in the cards' order and returns false at either end, so that
// the focus can leave the document. Rows far from the visible area have no widgets, so each
// candidate is scrolled into sight before it is tried. With cards A, B, C and the focus on B's
// last control, forward scrolls to C and focuses its box.
bool GtkNativeCardsSurface::focusRow(bool forward) {
  const auto& frames = view_.rowFrames();
  if (frames.empty())
    return false;
  const GtkDirectionType direction = forward ? GTK_DIR_TAB_FORWARD : GTK_DIR_TAB_BACKWARD;
  GtkWidget* current = gtk_container_get_focus_child(GTK_CONTAINER(document_));
  std::size_t next = forward ? 0 : frames.size() - 1;
  if (current) {
    // On within the row first, then to the row after it.
    if (gtk_widget_child_focus(current, direction))
      return true;
    // The focused child is a widget, while the order is by card id, so the id is looked up through
    // active_. A focused widget that belongs to no shown card ends the move.
    const auto row = std::find_if(active_.begin(), active_.end(), [current](const auto& entry) {
      return entry.second->box == current;
    });
    const auto at = row == active_.end()
                        ? frames.end()
                        : std::find_if(frames.begin(), frames.end(), [&](const auto& frame) {
                            return frame.first == row->first;
                          });
    if (at == frames.end())
      return false;
    const auto index = static_cast<std::size_t>(at - frames.begin());
    if (forward ? index + 1 == frames.size() : index == 0)
      return false;
    next = forward ? index + 1 : index - 1;
  }
  GtkAdjustment* vertical = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(document_));
  // Coming in, the list starts from its first card or its last; below, an index past
  // the first wraps to the size and ends the loop.
  for (std::size_t i = next; i < frames.size(); i = forward ? i + 1 : i - 1) {
    const Rect& frame = frames[i].second;
    // Scrolled into sight first, which makes the row's widgets.
    gtk_adjustment_clamp_page(vertical, frame.y, frame.y + frame.height);
    const auto it = active_.find(frames[i].first);
    if (it != active_.end() && gtk_widget_child_focus(it->second->box, direction))
      return true;
  }
  return false;
}

void GtkNativeCardsSurface::releaseFocus() {
  if (hasFocus() || !gtk_window_get_focus(GTK_WINDOW(panel_.window())))
    panel_.focusWebView();
}

GtkWidget* GtkNativeCardsSurface::toolbarButton(NativeToolbarButton button) const {
  return toolbarButtons_.at(static_cast<std::size_t>(button));
}

// Null for a card that has no widgets at the moment, which includes cards scrolled far out of
// sight.
GtkWidget* GtkNativeCardsSurface::rowWidget(const std::string& id) const {
  const auto it = active_.find(id);
  return it == active_.end() ? nullptr : it->second->box;
}

GtkWidget* GtkNativeCardsSurface::rowPart(const std::string& id, NativeCardPart part) const {
  const auto it = active_.find(id);
  return it == active_.end() ? nullptr : it->second->part(part);
}

// Draws the view's present state. The focus is noted first, because hiding, disabling or releasing
// a widget below can take it away. Then come the view's layout, the fixed widgets, the removed
// rows and the shown rows, in that order, and last the focus is put back on a card or control that
// still exists.
void GtkNativeCardsSurface::render() {
  const bool hadFocus = hasFocus();
  const std::string heldRow = rowWithFocus();
  const double W = frame_.width;
  const double H = frame_.height;
  const double listHeight = std::max(H - NativeCardsView::kToolbarHeight, 0.0);
  const NativeCardsView::Layout& layout = view_.layout(W, H, W, listHeight);
  // Resizing the document can shift the scroll position and call scrolled(). The flag holds that
  // back until the rows of removed cards have been released.
  rendering_ = true;
  place(root_, scroller_, {0, 0, W, layout.listHeight});
  gtk_layout_set_size(GTK_LAYOUT(document_), static_cast<guint>(px(layout.contentWidth)),
                      static_cast<guint>(px(layout.documentHeight)));
  place(document_, empty_, layout.emptyLabel);
  setLabel(empty_, view_.emptyMessage());
  gtk_widget_set_visible(empty_, !view_.emptyLabelHidden());

  place(root_, toolbar_, layout.toolbar);
  for (std::size_t i = 0; i < toolbarButtons_.size(); ++i) {
    const auto& state = view_.toolbarButton(static_cast<NativeToolbarButton>(i));
    GtkWidget* button = toolbarButtons_[i];
    place(toolbar_, button, state.frame);
    // Titles change with the state, for example with the number of selected cards on the delete
    // button.
    gtk_button_set_label(GTK_BUTTON(button), state.title.c_str());
    gtk_widget_set_visible(button, !state.hidden);
    gtk_widget_set_sensitive(button, state.enabled);
    setAccessibleName(button, state.label);
  }

  place(root_, notice_, layout.notice);
  setLabel(notice_, view_.notice());
  setClass(notice_, "error", view_.noticeIsError());
  gtk_widget_set_visible(notice_, !view_.notice().empty());
  rendering_ = false;

  // These widgets go to the pool before renderRows() asks for rows, so that they can be reused at
  // once. A removed card that was out of range has no widgets and is skipped.
  for (const std::string& id : view_.takeRemovedRows()) {
    auto it = active_.find(id);
    if (it == active_.end())
      continue;
    std::unique_ptr<Row> row = std::move(it->second);
    active_.erase(it);
    release(std::move(row));
  }
  renderRows();

  // The order of the previous render is what tells settleFocus() which cards stood next to one
  // that has gone; the view knows only the present order.
  std::vector<std::string> before = std::move(shownOrder_);
  shownOrder_.clear();
  for (const auto& [id, frame] : view_.rowFrames())
    shownOrder_.push_back(id);
  // Only a focus lost during this render is settled. If it was elsewhere to begin with, drawing
  // the list does not pull it in.
  if (hadFocus && !hasFocus())
    settleFocus(heldRow, before);
  // A card the keys moved stays in sight, and the focus with it.
  const std::string focused = rowWithFocus();
  const auto& frames = view_.rowFrames();
  const auto at = std::find_if(frames.begin(), frames.end(),
                               [&](const auto& frame) { return frame.first == focused; });
  const double top = at == frames.end() ? 0 : at->second.y;
  // Scrolls only when the same card had the focus at the last render and its top has changed
  // since. Without the second test, each render would pull the list back to the focused card after
  // the user had scrolled away.
  if (!focused.empty() && focused == focusedRow_ && top != focusedTop_)
    rowInSight(focused);
  focusedRow_ = focused;
  focusedTop_ = top;
}

// Scrolls just far enough to show the card and returns its box, or null when the card has no
// frame. renderRows() is called explicitly as well, because no scroll signal comes when the
// position did not have to change.
GtkWidget* GtkNativeCardsSurface::rowInSight(const std::string& id) {
  const auto& frames = view_.rowFrames();
  const auto at = std::find_if(frames.begin(), frames.end(),
                               [&](const auto& frame) { return frame.first == id; });
  if (at == frames.end())
    return nullptr;
  GtkAdjustment* vertical = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(document_));
  gtk_adjustment_clamp_page(vertical, at->second.y, at->second.y + at->second.height);
  renderRows();
  const auto row = active_.find(id);
  return row == active_.end() ? nullptr : row->second->box;
}

// Chooses where the focus goes when a render took its widget away: the same card, a neighbour, the
// toolbar, and at last the page. `before` is the order of the previous render. With A, B, C, D and
// B deleted it goes to C; with D deleted it goes back to C.
void GtkNativeCardsSurface::settleFocus(const std::string& heldRow,
                                        const std::vector<std::string>& before) {
  // The row whose button went (or turned off while its request runs) keeps it.
  if (!heldRow.empty() && view_.row(heldRow)) {
    if (GtkWidget* box = rowInSight(heldRow)) {
      gtk_widget_grab_focus(box);
      return;
    }
  }
  // Else the card after the first that went (the focused one, or the first the
  // toolbar's button deleted), or the one before it.
  const auto gone = heldRow.empty()
                        ? std::find_if(before.begin(), before.end(),
                                       [&](const std::string& id) { return !view_.row(id); })
                        : std::find(before.begin(), before.end(), heldRow);
  if (gone != before.end()) {
    const auto following = std::find_if(
        gone + 1, before.end(), [&](const std::string& id) { return view_.row(id) != nullptr; });
    // A reverse iterator made from `gone` starts at the element before it, so this searches
    // backward from there. If the first card went, the range is empty.
    const auto preceding =
        std::find_if(std::make_reverse_iterator(gone), before.rend(),
                     [&](const std::string& id) { return view_.row(id) != nullptr; });
    const std::string* next = following != before.end()    ? &*following
                              : preceding != before.rend() ? &*preceding
                                                           : nullptr;
    if (GtkWidget* box = next ? rowInSight(*next) : nullptr) {
      gtk_widget_grab_focus(box);
      return;
    }
  }
  // No card to go to: the toolbar.
  for (GtkWidget* button : toolbarButtons_) {
    if (gtk_widget_get_visible(button) && gtk_widget_is_sensitive(button)) {
      gtk_widget_grab_focus(button);
      return;
    }
  }
  panel_.focusWebView();
}

// Binds widgets to the cards near the visible area and returns the others to the pool. It reads
// the frames of the last layout() and does not compute new ones, so it can run on each scroll
// step. Calling it again for the same position updates the rows it has and makes no new ones.
void GtkNativeCardsSurface::renderRows() {
  rendering_ = true;
  const double page = std::max(frame_.height - NativeCardsView::kToolbarHeight, 0.0);
  const double top =
      gtk_adjustment_get_value(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(document_)));
  // One visible height of rows beyond either edge, so that scrolling finds them made.
  const auto [first, last] = view_.rowsBetween(top - page, top + 2 * page);
  const auto& frames = view_.rowFrames();
  std::set<std::string> wanted;
  for (std::size_t i = first; i < last; ++i)
    wanted.insert(frames[i].first);
  // The row the focus is in stays made, wherever it is scrolled to.
  const std::string held = rowWithFocus();
  const auto heldFrame = std::find_if(frames.begin(), frames.end(),
                                      [&](const auto& frame) { return frame.first == held; });
  // Releasing the focused row would hide its box and lose the focus in the middle of a scroll.
  if (heldFrame != frames.end())
    wanted.insert(held);
  // Rows out of range are released before any are acquired, so that the loop below can reuse them
  // rather than make new ones.
  for (auto it = active_.begin(); it != active_.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    std::unique_ptr<Row> row = std::move(it->second);
    it = active_.erase(it);
    release(std::move(row));
  }
  listedRows_.clear();
  const auto show = [&](const std::string& id, const Rect& frame) {
    if (const NativeCardRow* model = view_.row(id)) {
      Row& row = acquire(id);
      apply(row, *model, frame);
      listedRows_.push_back(row.box);
    }
  };
  // The focused row may lie outside the range. It is then shown before or after the others, so
  // that listedRows_ stays in the cards' order; inside the range the loop shows it once.
  const auto heldIndex = static_cast<std::size_t>(heldFrame - frames.begin());
  if (heldFrame != frames.end() && heldIndex < first)
    show(held, heldFrame->second);
  for (std::size_t i = first; i < last; ++i)
    show(frames[i].first, frames[i].second);
  if (heldFrame != frames.end() && heldIndex >= last)
    show(held, heldFrame->second);
  rendering_ = false;
}

// Returns the card's row, taking it from active_, from the pool, or by building a new one, in that
// order. Widgets are built and handlers connected only once for each Row. The content may still be
// that of an empty or earlier state until apply() fills it, so the two calls go together.
GtkNativeCardsSurface::Row& GtkNativeCardsSurface::acquire(const std::string& id) {
  if (auto it = active_.find(id); it != active_.end())
    return *it->second;
  std::unique_ptr<Row> row;
  if (!pool_.empty()) {
    row = std::move(pool_.back());
    pool_.pop_back();
  } else {
    row = std::make_unique<Row>();
    row->owner = this;
    // Counts the rows built so far; reuse from the pool does not change it.
    ++made_;
    Row* r = row.get();
    r->box = GTK_WIDGET(g_object_new(zindle_card_row_get_type(), nullptr));
    gtk_widget_set_has_window(r->box, FALSE);
    // Makes the card a stop for Tab in its own right, which rowFocus() relies on when it gives the
    // box the focus.
    gtk_widget_set_can_focus(r->box, TRUE);
    if (AtkObject* accessible = gtk_widget_get_accessible(r->box))
      atk_object_set_role(accessible, ATK_ROLE_LIST_ITEM);
    g_signal_connect(r->box, "draw", G_CALLBACK(Signals::drawRow), r);
    g_signal_connect(r->box, "focus", G_CALLBACK(Signals::rowFocus), nullptr);
    g_signal_connect(r->box, "focus-in-event", G_CALLBACK(Signals::focusChanged), nullptr);
    g_signal_connect(r->box, "focus-out-event", G_CALLBACK(Signals::focusChanged), nullptr);
    auto& p = r->parts;
    auto at = [](Part part) { return NativeCardRow::index(part); };
    p[at(Part::title)] = makeLabel(nullptr);
    gtk_label_set_ellipsize(GTK_LABEL(p[at(Part::title)]), PANGO_ELLIPSIZE_END);
    p[at(Part::protection)] = gtk_image_new();
    gtk_image_set_pixel_size(GTK_IMAGE(p[at(Part::protection)]), 10);
    p[at(Part::fileIconBox)] = gtk_fixed_new();
    g_signal_connect(p[at(Part::fileIconBox)], "draw", G_CALLBACK(Signals::drawIconBox), r);
    r->fileIcon = gtk_image_new();
    gtk_image_set_pixel_size(GTK_IMAGE(r->fileIcon), 20);
    setAccessibleName(r->fileIcon, NativeCardRow::kFileIconDescription);
    gtk_fixed_put(GTK_FIXED(p[at(Part::fileIconBox)]), r->fileIcon, 8, 9);
    gtk_widget_set_size_request(r->fileIcon, 20, 22);
    p[at(Part::filename)] = makeLabel(nullptr);
    gtk_label_set_ellipsize(GTK_LABEL(p[at(Part::filename)]), PANGO_ELLIPSIZE_MIDDLE);
    p[at(Part::mask)] = makeLabel("mask");
    gtk_label_set_text(GTK_LABEL(p[at(Part::mask)]), NativeCardRow::kMaskText);
    GtkWidget* body = ProtectedCopyTextView::create();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(body), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(body), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(body), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(body), 0);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(body), 0);
    gtk_text_view_set_top_margin(GTK_TEXT_VIEW(body), 0);
    gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(body), 0);
    setAccessibleName(body, NativeCardRow::kBodyLabel);
    // A text view shows no ring, so its focus changes redraw the row box, which draws the ring
    // around it.
    g_signal_connect(body, "focus-in-event", G_CALLBACK(Signals::focusChanged), r->box);
    g_signal_connect(body, "focus-out-event", G_CALLBACK(Signals::focusChanged), r->box);
    // The text handed to the callback is ignored. copySelection() cuts the selection from bodyText
    // instead and reports it to the view.
    ProtectedCopyTextView::setProtectedCopy(body, [r, body](const std::string&) {
      Signals::copySelection(r, body);
      return false;
    });
    p[at(Part::body)] = body;
    p[at(Part::countdown)] = makeLabel("accent");
    gtk_label_set_ellipsize(GTK_LABEL(p[at(Part::countdown)]), PANGO_ELLIPSIZE_END);
    p[at(Part::groupLabel)] = makeLabel("small");
    gtk_label_set_ellipsize(GTK_LABEL(p[at(Part::groupLabel)]), PANGO_ELLIPSIZE_END);
    p[at(Part::divider)] = gtk_drawing_area_new();
    g_signal_connect(p[at(Part::divider)], "draw", G_CALLBACK(Signals::drawDivider), r);
    p[at(Part::selection)] = gtk_check_button_new();
    setAccessibleName(p[at(Part::selection)], NativeCardRow::kSelectionLabel);
    r->selectionHandler = g_signal_connect(p[at(Part::selection)], "toggled",
                                           G_CALLBACK(Signals::selectionToggled), r);
    GtkWidget* handle = gtk_drawing_area_new();
    gtk_widget_set_can_focus(handle, TRUE);
    // A drawing area gets no pointer or key events unless it asks for them. Without motion events
    // a drag could not begin.
    gtk_widget_add_events(handle, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_POINTER_MOTION_MASK | GDK_KEY_PRESS_MASK);
    gtk_widget_set_tooltip_text(handle, NativeCardRow::kHandleTooltip);
    if (AtkObject* accessible = gtk_widget_get_accessible(handle)) {
      atk_object_set_role(accessible, ATK_ROLE_PUSH_BUTTON);
      atk_object_set_name(accessible, NativeCardRow::kHandleLabel);
    }
    g_signal_connect(handle, "draw", G_CALLBACK(Signals::drawHandle), r);
    g_signal_connect(handle, "key-press-event", G_CALLBACK(Signals::handleKey), r);
    g_signal_connect(handle, "button-press-event", G_CALLBACK(Signals::handlePress), r);
    g_signal_connect(handle, "button-release-event", G_CALLBACK(Signals::handleRelease), r);
    g_signal_connect(handle, "motion-notify-event", G_CALLBACK(Signals::handleMotion), r);
    g_signal_connect(handle, "focus-in-event", G_CALLBACK(Signals::focusChanged), nullptr);
    g_signal_connect(handle, "focus-out-event", G_CALLBACK(Signals::focusChanged), nullptr);
    p[at(Part::handle)] = handle;
    // The parts from kNativeCardFirstButton on are buttons, and their specs count from 0. The
    // index stored on the button is the part's own, which rowButton() turns back into a
    // NativeCardPart.
    for (std::size_t i = kNativeCardFirstButton; i < kNativeCardPartCount; ++i) {
      GtkWidget* button = makeButton(NativeCardRow::buttonSpecs()[i - kNativeCardFirstButton]);
      g_object_set_data(G_OBJECT(button), "zindle-part", GSIZE_TO_POINTER(i));
      g_signal_connect(button, "clicked", G_CALLBACK(Signals::rowButton), r);
      p[i] = button;
    }
    // Everything starts at the row's corner; apply() moves the visible parts to their frames.
    // Parts added later are drawn over earlier ones.
    for (GtkWidget* widget : p)
      gtk_fixed_put(GTK_FIXED(r->box), widget, 0, 0);
    gtk_widget_show_all(r->box);
    gtk_layout_put(GTK_LAYOUT(document_), r->box, 0, 0);
  }
  row->id = id;
  gtk_widget_show(row->box);
  // The reference is taken before the move and stays valid after it, since only the pointer
  // changes hands.
  Row& ref = *row;
  active_.emplace(id, std::move(row));
  return ref;
}

// Takes a row that is already out of active_, empties it and puts it in the pool. The widgets and
// handlers stay, which is what makes reuse cheap.
void GtkNativeCardsSurface::release(std::unique_ptr<Row> row) {
  // A row back in the pool shows nothing of its card.
  ProtectedCopyTextView::wipe(row->part(Part::body));
  wipeString(row->bodyText);
  for (Part part : {Part::title, Part::filename, Part::countdown, Part::groupLabel}) {
    setLabel(row->part(part), "");
    gtk_widget_set_tooltip_text(row->part(part), nullptr);
  }
  // A press that began on the old card must not turn into a drag of the next card this row shows.
  row->pressed = false;
  row->id.clear();
  gtk_widget_hide(row->box);
  pool_.push_back(std::move(row));
}

// Copies a row model into the widgets. The loop sets the place, visibility and sensitivity common
// to the parts; the lines after it fill in what differs and override the loop for the body and the
// check box. It has to cope with a row that showed another card before, so it sets values rather
// than assuming defaults.
void GtkNativeCardsSurface::apply(Row& row, const NativeCardRow& model, const Rect& frame) {
  const NativeCardRow::State& s = model.state();
  place(document_, row.box, frame);
  if (row.radius != s.radius) {
    row.radius = s.radius;
    gtk_widget_queue_draw(row.box);
  }
  setAccessibleName(row.box, s.accessibleName);
  for (std::size_t i = 0; i < kNativeCardPartCount; ++i) {
    GtkWidget* widget = row.parts[i];
    gtk_widget_set_visible(widget, !s.hidden[i]);
    gtk_widget_set_sensitive(widget, s.enabled[i]);
    // An empty name in the model leaves the one the widget already has, such as the one given when
    // it was made.
    if (!s.accessibleNames[i].empty())
      setAccessibleName(widget, s.accessibleNames[i]);
    // A hidden part keeps its old place, as its frame in the model need not mean anything.
    if (!s.hidden[i])
      place(row.box, widget, s.frames[i]);
  }

  GtkWidget* title = row.part(Part::title);
  setLabel(title, s.title, true);
  setClass(title, "file-title", s.isFile);
  setClass(title, "memo-title", !s.isFile);
  gtk_image_set_from_icon_name(GTK_IMAGE(row.part(Part::protection)), iconName(s.protectionSymbol),
                               GTK_ICON_SIZE_MENU);
  setAccessibleName(row.part(Part::protection), NativeCardRow::kProtectionDescription);
  gtk_image_set_from_icon_name(GTK_IMAGE(row.fileIcon), iconName(s.fileIconSymbol),
                               GTK_ICON_SIZE_LARGE_TOOLBAR);
  setLabel(row.part(Part::filename), s.filename, true);
  setLabel(row.part(Part::groupLabel), s.groupName, true);
  setLabel(row.part(Part::countdown), s.countdown);

  GtkWidget* body = row.part(Part::body);
  // Replaced only when it differs, so that a selection outlives the refresh.
  if (row.bodyText != s.bodyText) {
    // The old text is wiped before the assignment, which may free or reuse its memory. The widget
    // is then set from bodyText, so that the two agree and the offsets in copySelection() fit.
    wipeString(row.bodyText);
    row.bodyText = s.bodyText;
    ProtectedCopyTextView::setText(body, row.bodyText);
  }
  // The placeholder cannot be selected: the view takes no pointer or focus then.
  gtk_widget_set_sensitive(body, s.bodySelectable);

  GtkWidget* selection = row.part(Part::selection);
  // Setting the button emits "toggled" when its state changes. Unblocked, that would be taken for
  // a click, change the selection in the view and start another render inside this one.
  g_signal_handler_block(selection, row.selectionHandler);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(selection), s.selected);
  g_signal_handler_unblock(selection, row.selectionHandler);
  gtk_widget_set_sensitive(selection, s.selectionEnabled);

  GtkWidget* pin = row.part(Part::pinButton);
  setIcon(pin, s.pinSymbol);
  // The pin and mask buttons change meaning with the card's state, so icon and tooltip are
  // replaced together.
  gtk_widget_set_tooltip_text(pin, s.pinLabel.c_str());
  GtkWidget* mask = row.part(Part::maskButton);
  setIcon(mask, s.maskSymbol);
  gtk_widget_set_tooltip_text(mask, s.maskLabel.c_str());
}

void GtkNativeCardsSurface::beginDrag(Row& row, double x, double y) {
  // The mode may have changed between the press and the motion that starts the drag, so the view
  // is asked again here.
  if (!view_.canReorder())
    return;
  // Set before the drag starts, because GTK calls dragBegin() from within that call, and it looks
  // the title up by this id.
  dragID_ = row.id;
  GtkTargetEntry target = dragTarget();
  GtkTargetList* targets = gtk_target_list_new(&target, 1);
  gtk_drag_begin_with_coordinates(document_, targets, GDK_ACTION_MOVE, GDK_BUTTON_PRIMARY, nullptr,
                                  px(x), px(y));
  // The drag keeps its own reference to the list of targets.
  gtk_target_list_unref(targets);
}

// Shows the menu and returns at once; the choice and the dismissal come later from GTK's main
// loop. What they need is kept in an Open on the heap, freed once the menu is gone. Items are
// matched to their functions by index.
void GtkNativeCardsSurface::popUpMenu(const Menu& menu, Point point,
                                      std::function<void()> dismissed) {
  struct Open {
    std::vector<std::function<void()>> runs;
    std::function<void()> dismissed;
  };
  auto* open = new Open{{}, std::move(dismissed)};
  GtkWidget* popup = gtk_menu_new();
  for (const MenuItem& item : menu.items) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.title.c_str());
    gtk_menu_item_set_use_underline(GTK_MENU_ITEM(entry), FALSE);
    // The size before the push is the index this item's function gets. An item without a function
    // is pushed too, which keeps the indices in step; activating it does nothing.
    g_object_set_data(G_OBJECT(entry), "zindle-index", GSIZE_TO_POINTER(open->runs.size()));
    open->runs.push_back(item.run);
    g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* entry, gpointer data) {
                       auto* open = static_cast<Open*>(data);
                       const auto index =
                           GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(entry), "zindle-index"));
                       if (const auto run = open->runs.at(index))
                         run();
                     }),
                     open);
    gtk_menu_shell_append(GTK_MENU_SHELL(popup), entry);
  }
  gtk_widget_show_all(popup);
  gtk_menu_attach_to_widget(GTK_MENU(popup), root_, nullptr);
  // The item's activation follows the menu's deactivation: both are over on the next
  // idle turn, where the menu goes.
  g_signal_connect(popup, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer data) {
                     g_object_set_data(G_OBJECT(shell), "zindle-open", data);
                     g_idle_add(
                         +[](gpointer menu) -> gboolean {
                           auto* open =
                               static_cast<Open*>(g_object_get_data(G_OBJECT(menu), "zindle-open"));
                           // The Open is read from the menu before the menu is destroyed.
                           // `dismissed` runs after that, and the Open is freed last because it
                           // owns the function being called.
                           gtk_widget_destroy(GTK_WIDGET(menu));
                           if (open) {
                             if (open->dismissed)
                               open->dismissed();
                             delete open;
                           }
                           return G_SOURCE_REMOVE;
                         },
                         shell);
                   }),
                   open);
  GdkWindow* window = gtk_widget_get_window(root_);
  // A list that is not realized has no window to place a menu on. `dismissed` is still called, so
  // a caller waiting for the end of the menu is not left hanging.
  if (!window) {
    gtk_widget_destroy(popup);
    if (open->dismissed)
      open->dismissed();
    delete open;
    return;
  }
  // The list is a layout with a window of its own: the point is in its coordinates.
  const GdkRectangle rect{px(point.x), px(point.y), 1, 1};
  // The menu's top-left corner is put at the point, given as a rectangle of one pixel. GTK may
  // move it to keep it on the screen.
  gtk_menu_popup_at_rect(GTK_MENU(popup), window, &rect, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
}

std::unique_ptr<NativeCardsSurface> GtkNativeCardsSurfaces::make(PanelWindow& panel,
                                                                 NativeCardsView& view) {
  // The cast to a reference throws std::bad_cast for a panel that is not a GtkPanelWindow. The
  // font family comes from the measurer, so that the text is drawn in the family named there.
  return std::make_unique<GtkNativeCardsSurface>(dynamic_cast<GtkPanelWindow&>(panel), view,
                                                 measurer_.family());
}

} // namespace zindle
