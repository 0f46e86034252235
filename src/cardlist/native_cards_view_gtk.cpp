#include "cardlist/native_cards_view_gtk.h"

#include "base/secret_bytes.h"
#include "base/unicode.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/gtk_panel_window.h"
#include "windows/protected_copy_views_gtk.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace zindle {
namespace {

using Part = NativeCardPart;

constexpr double kDragThreshold = 5;
constexpr int kDragIconWidth = 180;
constexpr int kDragIconHeight = 32;

int px(double value) {
  return static_cast<int>(std::lround(value));
}

void grey(cairo_t* cr, double white, double alpha = 1) {
  cairo_set_source_rgba(cr, white, white, white, alpha);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::max(0.0, std::min(r, std::min(w, h) / 2));
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

std::string style(const std::string& family) {
  // Grey levels of NativeCardStyle: ink 0.09, secondary 0.47, line 0.89, background
  // 0.965, accent 0.22.
  return ".zindle-native-list { color: rgb(23,23,23); font-family: \"" + family +
         "\"; font-size: 11px; }\n"
         ".zindle-native-list label { color: rgb(120,120,120); }\n"
         ".zindle-native-list label.ink { color: rgb(23,23,23); }\n"
         ".zindle-native-list label.accent { color: rgb(56,56,56); font-size: 10px; }\n"
         ".zindle-native-list label.memo-title { font-size: 11px; font-weight: normal; }\n"
         ".zindle-native-list label.file-title { color: rgb(23,23,23); font-size: 12px; "
         "font-weight: 600; }\n"
         ".zindle-native-list label.mask { font-size: 16px; }\n"
         ".zindle-native-list label.small { font-size: 10px; }\n"
         ".zindle-native-list label.empty { font-size: 12px; }\n"
         ".zindle-native-list label.notice { background-color: white; font-size: 11px; }\n"
         ".zindle-native-list label.notice.error { color: rgb(224,27,36); }\n"
         ".zindle-native-list textview, .zindle-native-list textview text { background-color: "
         "transparent; color: rgb(23,23,23); font-size: 14px; }\n"
         ".zindle-native-list textview text selection { background-color: rgb(53,132,228); "
         "color: white; }\n"
         ".zindle-native-list button { background: none; border: none; box-shadow: none; "
         "padding: 0; margin: 0; min-height: 0; min-width: 0; color: rgb(120,120,120); "
         "font-size: 11px; border-radius: 7px; }\n"
         ".zindle-native-list button:active { background-color: rgba(0,0,0,0.045); }\n"
         ".zindle-native-list button.outline { border: 1px solid rgb(227,227,227); }\n"
         ".zindle-native-list button.filled { background-color: rgb(56,56,56); color: white; }\n"
         ".zindle-native-list button.filled:active { background-color: rgba(56,56,56,0.75); }\n"
         ".zindle-native-list button:disabled { opacity: 0.45; }\n"
         ".zindle-native-list button image, .zindle-native-list button label { color: inherit; }\n"
         ".zindle-native-list checkbutton { padding: 0; margin: 0; }\n";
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
  if (tooltip)
    gtk_widget_set_tooltip_text(label, text.empty() ? nullptr : text.c_str());
}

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
  gtk_widget_set_focus_on_click(button, FALSE);
  GtkWidget* image = gtk_image_new_from_icon_name(GtkNativeCardsSurface::iconName(spec.symbol),
                                                  GTK_ICON_SIZE_BUTTON);
  gtk_image_set_pixel_size(GTK_IMAGE(image), 13);
  gtk_button_set_image(GTK_BUTTON(button), image);
  gtk_button_set_always_show_image(GTK_BUTTON(button), TRUE);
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

void place(GtkWidget* parent, GtkWidget* child, const Rect& frame) {
  if (GTK_IS_LAYOUT(parent))
    gtk_layout_move(GTK_LAYOUT(parent), child, px(frame.x), px(frame.y));
  else
    gtk_fixed_move(GTK_FIXED(parent), child, px(frame.x), px(frame.y));
  gtk_widget_set_size_request(child, std::max(px(frame.width), 0), std::max(px(frame.height), 0));
}

// UTF-16 offset of a character offset of the buffer's text.
std::int64_t utf16Offset(const std::string& text, int characters) {
  std::size_t byte = 0;
  for (int n = 0; n < characters && byte < text.size(); ++n) {
    ++byte;
    while (byte < text.size() && (static_cast<unsigned char>(text[byte]) & 0xC0) == 0x80)
      ++byte;
  }
  return static_cast<std::int64_t>(unicode::utf16Length(std::string_view(text).substr(0, byte)));
}

// Ctrl+N by its symbol or by the physical key that types "n" in any of the
// keyboard's layouts, so that it also works while a Korean layout gives a jamo.
bool isNewCardKey(const GdkEventKey* event) {
  if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK)
    return false;
  if (gdk_keyval_to_lower(event->keyval) == GDK_KEY_n)
    return true;
  GdkKeymap* keymap = gdk_keymap_get_for_display(
      event->window ? gdk_window_get_display(event->window) : gdk_display_get_default());
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keyval(keymap, GDK_KEY_n, &keys, &count))
    return false;
  const bool found = std::any_of(keys, keys + count, [event](const GdkKeymapKey& key) {
    return key.keycode == event->hardware_keycode;
  });
  g_free(keys);
  return found;
}

} // namespace

struct GtkNativeCardsSurface::Row {
  GtkNativeCardsSurface* owner = nullptr;
  std::string id;
  double radius = 14;
  GtkWidget* box = nullptr; // a GtkFixed in the document
  std::array<GtkWidget*, kNativeCardPartCount> parts{};
  GtkWidget* fileIcon = nullptr;
  // What the body shows: the text last set on it. The body is read from here, never
  // back from GTK, whose every copy would be freed unwiped.
  std::string bodyText;
  gulong selectionHandler = 0;
  // The handle's press, for the drag threshold.
  bool pressed = false;
  double pressX = 0;
  double pressY = 0;

  GtkWidget* part(Part p) const { return parts[NativeCardRow::index(p)]; }
};

struct GtkNativeCardsSurface::Signals {
  static gboolean drawBackground(GtkWidget* widget, cairo_t* cr, gpointer) {
    grey(cr, NativeCardStyle::background);
    cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget),
                    gtk_widget_get_allocated_height(widget));
    cairo_fill(cr);
    return FALSE;
  }

  static gboolean drawRow(GtkWidget* widget, cairo_t* cr, gpointer data) {
    const Row* row = static_cast<const Row*>(data);
    const double w = gtk_widget_get_allocated_width(widget);
    const double h = gtk_widget_get_allocated_height(widget);
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, row->radius);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    grey(cr, NativeCardStyle::line);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    return FALSE;
  }

  static gboolean drawIconBox(GtkWidget* widget, cairo_t* cr, gpointer) {
    roundedRect(cr, 0.5, 0.5, gtk_widget_get_allocated_width(widget) - 1,
                gtk_widget_get_allocated_height(widget) - 1, 9);
    grey(cr, NativeCardStyle::line);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    return FALSE;
  }

  static gboolean drawDivider(GtkWidget* widget, cairo_t* cr, gpointer) {
    grey(cr, NativeCardStyle::line);
    cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget),
                    gtk_widget_get_allocated_height(widget));
    cairo_fill(cr);
    return TRUE;
  }

  static gboolean drawHandle(GtkWidget* widget, cairo_t* cr, gpointer) {
    const double w = gtk_widget_get_allocated_width(widget);
    const double h = gtk_widget_get_allocated_height(widget);
    const double mx = w / 2;
    const double my = h / 2;
    grey(cr, NativeCardStyle::secondary);
    for (const double dx : {-3.0, 3.0})
      for (const double dy : {-6.0, 0.0, 6.0})
        cairo_rectangle(cr, mx + dx - 1, my + dy - 1, 2, 2);
    cairo_fill(cr);
    if (gtk_widget_has_focus(widget)) {
      roundedRect(cr, 1, 1, w - 2, h - 2, 5);
      cairo_set_source_rgb(cr, 0.21, 0.52, 0.89);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
    }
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

  static void selectionToggled(GtkToggleButton* toggle, gpointer data) {
    Row* row = static_cast<Row*>(data);
    const std::string id = row->id;
    GtkNativeCardsSurface* owner = row->owner;
    owner->view_.rowSelectionChanged(id, gtk_toggle_button_get_active(toggle));
    owner->render();
  }

  static gboolean focusChanged(GtkWidget* widget, GdkEventFocus*, gpointer) {
    gtk_widget_queue_draw(widget);
    return FALSE;
  }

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
    if (!row->pressed || !(event->state & GDK_BUTTON1_MASK))
      return FALSE;
    if (std::hypot(event->x_root - row->pressX, event->y_root - row->pressY) <= kDragThreshold)
      return TRUE;
    row->pressed = false;
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(widget, row->owner->document_, px(event->x), px(event->y), &x,
                                     &y);
    row->owner->beginDrag(*row, x, y);
    return TRUE;
  }

  static void copySelection(Row* row, GtkWidget* body) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(body));
    GtkTextIter start;
    GtkTextIter end;
    if (!gtk_text_buffer_get_selection_bounds(buffer, &start, &end))
      return;
    // The selection is cut from the text last set, never from a copy of GTK's.
    const std::string& text = row->bodyText;
    const glong characters = g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()));
    const glong first = std::min<glong>(gtk_text_iter_get_offset(&start), characters);
    const glong last = std::clamp<glong>(gtk_text_iter_get_offset(&end), first, characters);
    std::string chosen(g_utf8_offset_to_pointer(text.c_str(), first),
                       g_utf8_offset_to_pointer(text.c_str(), last));
    const std::int64_t from = utf16Offset(text, static_cast<int>(first));
    const std::int64_t to = utf16Offset(text, static_cast<int>(last));
    const std::string id = row->id;
    row->owner->view_.rowSelectionCopied(id, from, to - from, std::move(chosen));
  }

  static void dragBegin(GtkWidget*, GdkDragContext* context, gpointer data) {
    auto* self = static_cast<GtkNativeCardsSurface*>(data);
    std::string title;
    for (const Json& card : self->view_.cards())
      if (card["id"] == self->dragID_)
        title = stringMember(card, "title").value_or("");
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kDragIconWidth, kDragIconHeight);
    cairo_t* cr = cairo_create(surface);
    roundedRect(cr, 0, 0, kDragIconWidth, kDragIconHeight, 8);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    GObjectPtr<PangoLayout> layout(pango_cairo_create_layout(cr));
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, self->family_.c_str());
    pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    pango_layout_set_text(layout.get(), title.c_str(), -1);
    pango_layout_set_width(layout.get(), (kDragIconWidth - 16) * PANGO_SCALE);
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    grey(cr, NativeCardStyle::ink);
    cairo_move_to(cr, 8, 8);
    pango_cairo_show_layout(cr, layout.get());
    cairo_destroy(cr);
    gtk_drag_set_icon_surface(context, surface);
    cairo_surface_destroy(surface);
  }

  static void dragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                          gpointer self) {
    const std::string& id = static_cast<GtkNativeCardsSurface*>(self)->dragID_;
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(id.data()), static_cast<int>(id.size()));
  }

  static void dragEnd(GtkWidget*, GdkDragContext*, gpointer self) {
    static_cast<GtkNativeCardsSurface*>(self)->dragID_.clear();
  }

  static bool ownDrag(GtkNativeCardsSurface* self, GdkDragContext* context) {
    return gtk_drag_get_source_widget(context) == self->document_ && !self->dragID_.empty();
  }

  static gboolean dragMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                             gpointer data) {
    auto* self = static_cast<GtkNativeCardsSurface*>(data);
    if (!ownDrag(self, context) || !self->view_.dragOperation(true, self->dragID_)) {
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
    const std::string id = self->dragID_;
    const double offset =
        gtk_adjustment_get_value(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(self->document_)));
    const bool accepted = self->view_.acceptDrag(true, id, y + offset);
    gtk_drag_finish(context, accepted, FALSE, time);
    return TRUE;
  }

  static void scrolled(GtkAdjustment*, gpointer data) {
    auto* self = static_cast<GtkNativeCardsSurface*>(data);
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

  // Ctrl+N anywhere in the panel while the list shows: the page hides its own add
  // button then, so the key opens what the list's add button opens. Connected on the
  // panel's window, it runs before the focus widget (the web view) sees the key.
  static gboolean panelKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkNativeCardsSurface*>(data);
    if (self->isHidden() || gtk_widget_get_visible(self->panel_.privacyShield()) ||
        !isNewCardKey(event))
      return FALSE;
    self->view_.toolbarClicked(NativeToolbarButton::add);
    self->render();
    return TRUE;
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

GtkTargetEntry dragTarget() {
  return GtkTargetEntry{const_cast<gchar*>(kNativeCardDragType), GTK_TARGET_SAME_APP, 0};
}

} // namespace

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

GtkNativeCardsSurface::GtkNativeCardsSurface(GtkPanelWindow& panel, NativeCardsView& view,
                                             std::string fontFamily)
    : panel_(panel), view_(view), family_(std::move(fontFamily)),
      root_(gtk_layout_new(nullptr, nullptr)), scroller_(gtk_scrolled_window_new(nullptr, nullptr)),
      document_(gtk_layout_new(nullptr, nullptr)), toolbar_(gtk_fixed_new()),
      notice_(makeLabel("notice")), empty_(makeLabel("empty")) {
  g_object_ref_sink(root_);
  // The style is the list's own: every selector starts at the list.
  static bool styled = false;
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
  g_signal_connect(root_, "draw", G_CALLBACK(Signals::drawBackground), this);
  g_signal_connect(document_, "draw", G_CALLBACK(Signals::drawBackground), this);

  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller_), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller_), TRUE);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller_), GTK_SHADOW_NONE);
  gtk_container_add(GTK_CONTAINER(scroller_), document_);
  gtk_layout_put(GTK_LAYOUT(root_), scroller_, 0, 0);
  gtk_layout_put(GTK_LAYOUT(root_), toolbar_, 0, 0);
  gtk_layout_put(GTK_LAYOUT(root_), notice_, 0, 0);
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
    g_object_set_data(G_OBJECT(button), "zindle-toolbar", GSIZE_TO_POINTER(i));
    g_signal_connect(button, "clicked", G_CALLBACK(Signals::toolbarClicked), this);
    gtk_fixed_put(GTK_FIXED(toolbar_), button, 0, 0);
    toolbarButtons_.push_back(button);
  }

  // Drags of a row's handle start on the document, which alone takes them.
  GtkTargetEntry target = dragTarget();
  gtk_drag_dest_set(document_, static_cast<GtkDestDefaults>(0), &target, 1, GDK_ACTION_MOVE);
  g_signal_connect(document_, "drag-begin", G_CALLBACK(Signals::dragBegin), this);
  g_signal_connect(document_, "drag-data-get", G_CALLBACK(Signals::dragDataGet), this);
  g_signal_connect(document_, "drag-end", G_CALLBACK(Signals::dragEnd), this);
  g_signal_connect(document_, "drag-motion", G_CALLBACK(Signals::dragMotion), this);
  g_signal_connect(document_, "drag-drop", G_CALLBACK(Signals::dragDrop), this);

  g_signal_connect(panel_.window(), "key-press-event", G_CALLBACK(Signals::panelKey), this);

  gtk_widget_show_all(root_);
  gtk_widget_set_no_show_all(root_, TRUE);
  gtk_widget_hide(notice_);
  panel_.addListLayer(root_);
}

GtkNativeCardsSurface::~GtkNativeCardsSurface() {
  g_signal_handlers_disconnect_by_data(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(document_)),
                                       this);
  g_signal_handlers_disconnect_by_data(panel_.window(), this);
  for (auto& [id, row] : active_) {
    ProtectedCopyTextView::wipe(row->part(Part::body));
    wipeString(row->bodyText);
  }
  panel_.removeListLayer();
  gtk_widget_destroy(root_);
  g_object_unref(root_);
}

void GtkNativeCardsSurface::setFrame(const Rect& frame) {
  frame_ = frame;
  panel_.setListLayerFrame(frame);
}

void GtkNativeCardsSurface::setHidden(bool hidden) {
  gtk_widget_set_visible(root_, !hidden);
}

bool GtkNativeCardsSurface::isHidden() const {
  return !gtk_widget_get_visible(root_);
}

bool GtkNativeCardsSurface::hasFocus() const {
  GtkWidget* toplevel = gtk_widget_get_toplevel(root_);
  GtkWidget* focus = GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
  return focus && (focus == root_ || gtk_widget_is_ancestor(focus, root_));
}

bool GtkNativeCardsSurface::takeFocus(bool forward) {
  if (isHidden() || !gtk_widget_get_mapped(root_))
    return false;
  if (hasFocus())
    return true;
  return gtk_widget_child_focus(root_, forward ? GTK_DIR_TAB_FORWARD : GTK_DIR_TAB_BACKWARD);
}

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
  if (hasFocus())
    panel_.focusWebView();
}

GtkWidget* GtkNativeCardsSurface::toolbarButton(NativeToolbarButton button) const {
  return toolbarButtons_.at(static_cast<std::size_t>(button));
}

GtkWidget* GtkNativeCardsSurface::rowWidget(const std::string& id) const {
  const auto it = active_.find(id);
  return it == active_.end() ? nullptr : it->second->box;
}

GtkWidget* GtkNativeCardsSurface::rowPart(const std::string& id, NativeCardPart part) const {
  const auto it = active_.find(id);
  return it == active_.end() ? nullptr : it->second->part(part);
}

void GtkNativeCardsSurface::render() {
  const double W = frame_.width;
  const double H = frame_.height;
  const double listHeight = std::max(H - NativeCardsView::kToolbarHeight, 0.0);
  const NativeCardsView::Layout& layout = view_.layout(W, H, W, listHeight);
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

  for (const std::string& id : view_.takeRemovedRows()) {
    auto it = active_.find(id);
    if (it == active_.end())
      continue;
    std::unique_ptr<Row> row = std::move(it->second);
    active_.erase(it);
    release(std::move(row));
  }
  renderRows();
}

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
  for (auto it = active_.begin(); it != active_.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    std::unique_ptr<Row> row = std::move(it->second);
    it = active_.erase(it);
    release(std::move(row));
  }
  for (std::size_t i = first; i < last; ++i) {
    const auto& [id, frame] = frames[i];
    if (const NativeCardRow* model = view_.row(id))
      apply(acquire(id), *model, frame);
  }
  rendering_ = false;
}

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
    ++made_;
    Row* r = row.get();
    r->box = gtk_fixed_new();
    gtk_widget_set_has_window(r->box, FALSE);
    g_signal_connect(r->box, "draw", G_CALLBACK(Signals::drawRow), r);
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
    for (std::size_t i = kNativeCardFirstButton; i < kNativeCardPartCount; ++i) {
      GtkWidget* button = makeButton(NativeCardRow::buttonSpecs()[i - kNativeCardFirstButton]);
      g_object_set_data(G_OBJECT(button), "zindle-part", GSIZE_TO_POINTER(i));
      g_signal_connect(button, "clicked", G_CALLBACK(Signals::rowButton), r);
      p[i] = button;
    }
    for (GtkWidget* widget : p)
      gtk_fixed_put(GTK_FIXED(r->box), widget, 0, 0);
    gtk_widget_show_all(r->box);
    gtk_layout_put(GTK_LAYOUT(document_), r->box, 0, 0);
  }
  row->id = id;
  gtk_widget_show(row->box);
  Row& ref = *row;
  active_.emplace(id, std::move(row));
  return ref;
}

void GtkNativeCardsSurface::release(std::unique_ptr<Row> row) {
  // A row back in the pool shows nothing of its card.
  ProtectedCopyTextView::wipe(row->part(Part::body));
  wipeString(row->bodyText);
  for (Part part : {Part::title, Part::filename, Part::countdown, Part::groupLabel}) {
    setLabel(row->part(part), "");
    gtk_widget_set_tooltip_text(row->part(part), nullptr);
  }
  row->pressed = false;
  row->id.clear();
  gtk_widget_hide(row->box);
  pool_.push_back(std::move(row));
}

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
    wipeString(row.bodyText);
    row.bodyText = s.bodyText;
    ProtectedCopyTextView::setText(body, row.bodyText);
  }
  // The placeholder cannot be selected: the view takes no pointer or focus then.
  gtk_widget_set_sensitive(body, s.bodySelectable);

  GtkWidget* selection = row.part(Part::selection);
  g_signal_handler_block(selection, row.selectionHandler);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(selection), s.selected);
  g_signal_handler_unblock(selection, row.selectionHandler);
  gtk_widget_set_sensitive(selection, s.selectionEnabled);

  GtkWidget* pin = row.part(Part::pinButton);
  setIcon(pin, s.pinSymbol);
  setAccessibleName(pin, s.pinLabel);
  GtkWidget* mask = row.part(Part::maskButton);
  setIcon(mask, s.maskSymbol);
  setAccessibleName(mask, s.maskLabel);
}

void GtkNativeCardsSurface::beginDrag(Row& row, double x, double y) {
  if (!view_.canReorder())
    return;
  dragID_ = row.id;
  GtkTargetEntry target = dragTarget();
  GtkTargetList* targets = gtk_target_list_new(&target, 1);
  gtk_drag_begin_with_coordinates(document_, targets, GDK_ACTION_MOVE, GDK_BUTTON_PRIMARY, nullptr,
                                  px(x), px(y));
  gtk_target_list_unref(targets);
}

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
  if (!window) {
    gtk_widget_destroy(popup);
    if (open->dismissed)
      open->dismissed();
    delete open;
    return;
  }
  // The list is a layout with a window of its own: the point is in its coordinates.
  const GdkRectangle rect{px(point.x), px(point.y), 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(popup), window, &rect, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
}

std::unique_ptr<NativeCardsSurface> GtkNativeCardsSurfaces::make(PanelWindow& panel,
                                                                 NativeCardsView& view) {
  return std::make_unique<GtkNativeCardsSurface>(dynamic_cast<GtkPanelWindow&>(panel), view,
                                                 measurer_.family());
}

} // namespace zindle
