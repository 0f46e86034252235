/*
 * Builds the GTK overlay that draws a NativeAttachmentDropZone and feeds it clicks and drags. Each
 * overlay carries a ZoneState as object data, and the signal handlers find it through stateOf.
 * refresh copies the zone's state into the child widgets, and childPosition then places them by
 * the zone's frames. Both drag-motion and drag-drop only request the URIs; dataReceived gets them
 * and uses the dropping flag to tell a hover from a drop. The zone is not owned, so detach has to
 * run before it goes away while the widget lives on.
 */
#include "windows/attachment_drop_zone_gtk.h"

#include "platform/linux/glib_ptr.h"
#include "windows/attachment_preview_gtk.h"

#include <gtk/gtk.h>

#include <cmath>

namespace zindle {
namespace {

constexpr const char* kStateKey = "zindle-drop-zone";

// Belongs to the overlay and is deleted with it. zone becomes null after detach, so handlers test
// it before use; preview is null while no preview is shown.
struct ZoneState {
  NativeAttachmentDropZone* zone = nullptr;
  bool dropping = false;
  GtkWidget* box = nullptr;
  GtkWidget* hint = nullptr;
  GtkWidget* name = nullptr;
  GtkWidget* size = nullptr;
  GtkWidget* placeholder = nullptr;
  GtkWidget* previewHost = nullptr;
  GtkWidget* choose = nullptr;
  GtkWidget* remove = nullptr;
  GtkWidget* preview = nullptr;
};

// Works only on an overlay made by create, since other widgets have no state under this key.
// Handlers connected to a child therefore receive the overlay as their user data.
ZoneState& stateOf(GtkWidget* widget) {
  return *static_cast<ZoneState*>(g_object_get_data(G_OBJECT(widget), kStateKey));
}

// Rounds each value to the nearest pixel: in a box 301 wide the large placeholder has x = 138.5,
// which becomes 139.
GdkRectangle pixels(const Rect& rect) {
  return {static_cast<int>(std::lround(rect.x)), static_cast<int>(std::lround(rect.y)),
          static_cast<int>(std::lround(rect.width)), static_cast<int>(std::lround(rect.height))};
}

// Also runs with no zone after detach, when the texts become empty. hasFile can be true only with
// a zone, so the later uses of zone behind it need no test of their own.
void refresh(GtkWidget* widget) {
  ZoneState& s = stateOf(widget);
  const NativeAttachmentDropZone* zone = s.zone;
  const bool compact = zone && zone->compact();
  const bool hasFile = zone && zone->hasFile();
  // The temporary string lives until the end of the call, and GTK keeps its own copy of the text.
  gtk_label_set_text(GTK_LABEL(s.hint), zone ? zone->hint().c_str() : "");
  gtk_button_set_label(GTK_BUTTON(s.choose), zone ? zone->chooseTitle().c_str() : "");
  gtk_widget_set_visible(s.hint, !(compact && hasFile));
  gtk_widget_set_visible(s.name, compact && hasFile);
  gtk_widget_set_visible(s.size, compact && hasFile);
  gtk_widget_set_visible(s.remove, compact && hasFile);
  gtk_label_set_text(GTK_LABEL(s.name), hasFile ? zone->name().c_str() : "");
  gtk_label_set_text(GTK_LABEL(s.size),
                     hasFile && compact ? formattedByteCount(zone->size()).c_str() : "");
  gtk_image_set_from_icon_name(
      GTK_IMAGE(s.placeholder),
      compact && hasFile ? "text-x-generic-symbolic" : "document-save-symbolic", GTK_ICON_SIZE_DND);
  // Named in our words, not after the icon ("Save").
  atk_object_set_name(gtk_widget_get_accessible(s.placeholder),
                      compact && hasFile ? NativeAttachmentDropZone::kFileIconName
                                         : NativeAttachmentDropZone::kDropIconName);
  // The placeholder and the preview share the same area, so exactly one of them is visible.
  gtk_widget_set_visible(s.placeholder, s.preview == nullptr);
  gtk_widget_set_visible(s.previewHost, s.preview != nullptr);
  // The frames depend on whether there is a file, so the children need placing again, not just
  // redrawing.
  gtk_widget_queue_resize(widget);
  gtk_widget_queue_draw(widget);
}

// Called by the overlay for each child it lays out. TRUE means the allocation was filled in; FALSE
// leaves an unknown child to GTK's own placement.
gboolean childPosition(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* allocation, gpointer) {
  ZoneState& s = stateOf(GTK_WIDGET(overlay));
  const bool compact = s.zone && s.zone->compact();
  const bool hasFile = s.zone && s.zone->hasFile();
  const auto frames = NativeAttachmentDropZone::frames(
      compact, hasFile, gtk_widget_get_allocated_width(GTK_WIDGET(overlay)),
      gtk_widget_get_allocated_height(GTK_WIDGET(overlay)));
  const Rect hidden{0, 0, 0, 0};
  // The sizes are not used; GTK expects a widget to be measured before it is given an allocation.
  gtk_widget_get_preferred_size(child, nullptr, nullptr);
  if (child == s.previewHost)
    *allocation = pixels(frames.previewHost);
  else if (child == s.placeholder)
    *allocation = pixels(frames.placeholder);
  else if (child == s.name)
    *allocation = pixels(frames.selectedName.value_or(hidden));
  else if (child == s.size)
    *allocation = pixels(frames.selectedSize.value_or(hidden));
  else if (child == s.choose)
    *allocation = pixels(frames.choose);
  else if (child == s.remove)
    *allocation = pixels(frames.remove.value_or(hidden));
  else if (child == s.hint)
    *allocation = pixels(frames.hint.value_or(hidden));
  else
    return FALSE;
  return TRUE;
}

gboolean drawBorder(GtkWidget* area, cairo_t* cr, gpointer data) {
  ZoneState& s = stateOf(GTK_WIDGET(data));
  const double w = gtk_widget_get_allocated_width(area);
  const double h = gtk_widget_get_allocated_height(area);
  // The half-pixel inset centres a 1-pixel line on whole pixels, which keeps it sharp: with w =
  // 200 the outline runs from 0.5 to 199.5. Cairo joins the four corner arcs with straight edges.
  const double r = 10, x = 0.5, y = 0.5, rw = w - 1, rh = h - 1;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + rw - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + rw - r, y + rh - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + rh - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);

  GtkStyleContext* style = gtk_widget_get_style_context(area);
  // These colours are fallbacks that stay in use when the theme does not define the name looked
  // up.
  GdkRGBA background{1, 1, 1, 1}, accent{0.21, 0.52, 0.89, 1}, separator{0.6, 0.6, 0.6, 1};
  gtk_style_context_lookup_color(style, "theme_base_color", &background);
  gtk_style_context_lookup_color(style, "theme_selected_bg_color", &accent);
  gtk_style_context_lookup_color(style, "borders", &separator);
  gdk_cairo_set_source_rgba(cr, &background);
  // The path is preserved because the border is stroked along it below.
  cairo_fill_preserve(cr);

  const bool highlighted = s.zone && s.zone->highlighted();
  gdk_cairo_set_source_rgba(cr, highlighted ? &accent : &separator);
  const double dashes[] = {4, 3};
  if (!s.zone || s.zone->dashedBorder())
    cairo_set_dash(cr, dashes, 2, 0);
  cairo_set_line_width(cr, highlighted ? 2 : 1);
  cairo_stroke(cr);
  return FALSE;
}

// GTK returns null when the data holds no URIs; the loop and g_strfreev both accept that, and the
// result is an empty list.
std::vector<std::string> urisOf(GtkSelectionData* data) {
  std::vector<std::string> uris;
  gchar** list = gtk_selection_data_get_uris(data);
  for (gchar** it = list; it && *it; ++it)
    uris.emplace_back(*it);
  g_strfreev(list);
  return uris;
}

GdkAtom uriListAtom() {
  return gdk_atom_intern_static_string("text/uri-list");
}

// The URIs are not known yet during a motion, so they are requested and dataReceived gives the
// drag its status. Without a file callback the drag is refused here at once. TRUE tells GTK that
// the handler deals with this position.
gboolean dragMotion(GtkWidget* widget, GdkDragContext* context, int, int, guint time, gpointer) {
  ZoneState& s = stateOf(widget);
  if (!s.zone || !s.zone->onFile) {
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return TRUE;
  }
  gtk_drag_get_data(widget, context, uriListAtom(), time);
  return TRUE;
}

gboolean dragDrop(GtkWidget* widget, GdkDragContext* context, int, int, guint time, gpointer) {
  ZoneState& s = stateOf(widget);
  // Set before the request, so dataReceived sees a drop however soon the data comes.
  s.dropping = true;
  gtk_drag_get_data(widget, context, uriListAtom(), time);
  return TRUE;
}

void dragLeave(GtkWidget* widget, GdkDragContext*, guint, gpointer) {
  ZoneState& s = stateOf(widget);
  if (s.zone)
    s.zone->dragLeave();
  gtk_widget_queue_draw(widget);
}

// Finishes the cycle for both requests. A drop clears the flag, hands the URIs to the zone and
// must end with gtk_drag_finish, even when refused, so that the source learns the result. A motion
// only updates the highlight and answers with copy or no action.
void dataReceived(GtkWidget* widget, GdkDragContext* context, int, int, GtkSelectionData* data,
                  guint, guint time, gpointer) {
  ZoneState& s = stateOf(widget);
  const std::vector<std::string> uris = data ? urisOf(data) : std::vector<std::string>();
  if (s.dropping) {
    s.dropping = false;
    const bool taken = s.zone && s.zone->dragDrop(uris);
    gtk_widget_queue_draw(widget);
    // The FALSE says that the source should not delete its data, since a drop here is a copy.
    gtk_drag_finish(context, taken, FALSE, time);
    return;
  }
  const bool accepted = s.zone && s.zone->dragMotion(uris);
  gdk_drag_status(context, accepted ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
  gtk_widget_queue_draw(widget);
}

void chooseClicked(GtkButton*, gpointer data) {
  ZoneState& s = stateOf(GTK_WIDGET(data));
  if (s.zone)
    s.zone->selectFile();
}

void removeClicked(GtkButton*, gpointer data) {
  ZoneState& s = stateOf(GTK_WIDGET(data));
  if (s.zone)
    s.zone->removeFile();
}

// Pango measures font sizes in 1/PANGO_SCALE of a point, so the size is scaled up first. The label
// holds its own reference to the attribute list, so the local one is released.
GtkWidget* label(const char* text, double size, bool secondary) {
  GtkWidget* widget = gtk_label_new(text);
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_size_new(static_cast<int>(size * PANGO_SCALE)));
  gtk_label_set_attributes(GTK_LABEL(widget), attributes);
  pango_attr_list_unref(attributes);
  if (secondary)
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), "dim-label");
  return widget;
}

} // namespace

GtkWidget* AttachmentDropZoneWidget::create(NativeAttachmentDropZone& zone) {
  GtkWidget* overlay = gtk_overlay_new();
  auto* s = new ZoneState();
  // Attached before any signal is connected, because the handlers look it up. The destroy function
  // frees it together with the overlay.
  g_object_set_data_full(G_OBJECT(overlay), kStateKey, s,
                         [](gpointer data) { delete static_cast<ZoneState*>(data); });
  s->zone = &zone;
  gtk_widget_set_name(overlay, "native-attachment-dropzone");
  AtkObject* accessible = gtk_widget_get_accessible(overlay);
  atk_object_set_name(accessible, NativeAttachmentDropZone::kAccessibleName);

  s->box = gtk_drawing_area_new();
  g_signal_connect(s->box, "draw", G_CALLBACK(drawBorder), overlay);
  // Added as the overlay's main child, so the background and border lie beneath all the other
  // children.
  gtk_container_add(GTK_CONTAINER(overlay), s->box);

  s->hint = label(NativeAttachmentDropZone::kHintEmpty, 12, true);
  gtk_label_set_justify(GTK_LABEL(s->hint), GTK_JUSTIFY_CENTER);
  s->name = label("", 13, false);
  gtk_label_set_ellipsize(GTK_LABEL(s->name), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_xalign(GTK_LABEL(s->name), 0);
  s->size = label("", 11, true);
  gtk_label_set_xalign(GTK_LABEL(s->size), 0);
  s->placeholder = gtk_image_new();
  s->previewHost = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  s->choose = gtk_button_new_with_label(NativeAttachmentDropZone::kChooseEmpty);
  g_signal_connect(s->choose, "clicked", G_CALLBACK(chooseClicked), overlay);
  s->remove = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_name(s->remove, "native-attachment-remove");
  gtk_widget_set_tooltip_text(s->remove, NativeAttachmentDropZone::kRemoveName);
  atk_object_set_name(gtk_widget_get_accessible(s->remove), NativeAttachmentDropZone::kRemoveName);
  gtk_button_set_relief(GTK_BUTTON(s->remove), GTK_RELIEF_NONE);
  g_signal_connect(s->remove, "clicked", G_CALLBACK(removeClicked), overlay);
  for (GtkWidget* child :
       {s->hint, s->name, s->size, s->placeholder, s->previewHost, s->choose, s->remove}) {
    // Keeps a gtk_widget_show_all on a parent from revealing children that refresh has hidden.
    // Each child is therefore shown by hand here, and refresh then settles its visibility.
    gtk_widget_set_no_show_all(child, TRUE);
    gtk_widget_show(child);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), child);
  }
  g_signal_connect(overlay, "get-child-position", G_CALLBACK(childPosition), nullptr);

  static GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  // No default behaviour is requested, so the handlers below must themselves ask for data, report
  // the status and finish the drop.
  gtk_drag_dest_set(overlay, static_cast<GtkDestDefaults>(0), targets, 1, GDK_ACTION_COPY);
  g_signal_connect(overlay, "drag-motion", G_CALLBACK(dragMotion), nullptr);
  g_signal_connect(overlay, "drag-drop", G_CALLBACK(dragDrop), nullptr);
  g_signal_connect(overlay, "drag-leave", G_CALLBACK(dragLeave), nullptr);
  g_signal_connect(overlay, "drag-data-received", G_CALLBACK(dataReceived), nullptr);
  gtk_widget_show(s->box);
  refresh(overlay);
  return overlay;
}

// Replaces the current preview; a null preview just removes it. The old one is wiped before it is
// destroyed, while its widgets still exist. Packing hands the new one to previewHost, so the
// caller should not destroy it separately.
void AttachmentDropZoneWidget::showPreview(GtkWidget* widget, GtkWidget* preview) {
  ZoneState& s = stateOf(widget);
  if (s.preview) {
    wipePreviewWidgets(s.preview);
    gtk_widget_destroy(s.preview);
    s.preview = nullptr;
  }
  if (preview) {
    s.preview = preview;
    gtk_box_pack_start(GTK_BOX(s.previewHost), preview, TRUE, TRUE, 0);
    gtk_widget_show_all(preview);
  }
  refresh(widget);
}

// Call this before the zone is destroyed. The preview is wiped and removed, then the pointer is
// dropped and a second refresh clears the texts. The widget can stay on screen afterwards: its
// buttons do nothing and drags are refused.
void AttachmentDropZoneWidget::detach(GtkWidget* widget) {
  ZoneState& s = stateOf(widget);
  showPreview(widget, nullptr);
  s.zone = nullptr;
  s.dropping = false;
  refresh(widget);
}

bool AttachmentDropZoneWidget::highlighted(GtkWidget* widget) {
  const ZoneState& s = stateOf(widget);
  return s.zone && s.zone->highlighted();
}

} // namespace zindle
