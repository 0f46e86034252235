/*
 * Builds the widget for a PreviewContent by its kind and later empties a whole widget tree again.
 * An image travels as a bare pointer in the drawing area's object data: the builder puts it there,
 * the draw handler reads it at each paint, and the wipe removes it. Documents and text go through
 * their protected views, which also receive the copy handler. Since documents and pixbufs stay
 * owned by the content, wipePreviewWidgets has to run while that content is still alive.
 */
#include "windows/attachment_preview_gtk.h"

#include "platform/linux/media_decoder_linux.h"
#include "windows/protected_copy_views_gtk.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace zindle {
namespace {

constexpr const char* kImageKey = "zindle-preview-pixbuf";
// What screen readers call the previews.
constexpr const char* kImageName = "이미지 미리보기";
constexpr const char* kDocumentName = "PDF 미리보기";
constexpr const char* kTextName = "텍스트 미리보기";

// Without a role the widget keeps the one GTK gave it, as the text view does.
void nameFor(GtkWidget* widget, const char* name, AtkRole role = ATK_ROLE_INVALID) {
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  atk_object_set_name(accessible, name);
  if (role != ATK_ROLE_INVALID)
    atk_object_set_role(accessible, role);
}

gboolean drawImage(GtkWidget* widget, cairo_t* cr, gpointer) {
  auto* pixbuf = static_cast<GdkPixbuf*>(g_object_get_data(G_OBJECT(widget), kImageKey));
  // After a wipe the key is gone, so a late redraw paints no image instead of reading freed
  // pixels.
  if (!pixbuf)
    return FALSE;
  const double width = gtk_widget_get_allocated_width(widget);
  const double height = gtk_widget_get_allocated_height(widget);
  const double imageWidth = gdk_pixbuf_get_width(pixbuf);
  const double imageHeight = gdk_pixbuf_get_height(pixbuf);
  // The smaller ratio keeps the whole image visible: 1000x500 in a 400x400 area gives min(0.4,
  // 0.8) = 0.4, drawn as 400x200 and moved down by 100. An image smaller than the area is
  // enlarged.
  const double scale = std::min(width / imageWidth, height / imageHeight);
  // Moved before scaling, so that the offset counts in widget pixels and not in image pixels.
  cairo_translate(cr, (width - imageWidth * scale) / 2, (height - imageHeight * scale) / 2);
  cairo_scale(cr, scale, scale);
  gdk_cairo_set_source_pixbuf(cr, pixbuf, 0, 0);
  cairo_paint(cr);
  return FALSE;
}

// Handles one widget, then its children, so a root of any depth is covered. It has the signature
// of a GtkCallback because gtk_container_forall calls it again for each child, internal ones
// included.
void wipeOne(GtkWidget* widget, gpointer) {
  if (ProtectedCopyTextView::isA(widget)) {
    ProtectedCopyTextView::setProtectedCopy(widget, nullptr);
    ProtectedCopyTextView::wipe(widget);
  } else if (ProtectedCopyPDFView::isA(widget)) {
    ProtectedCopyPDFView::setProtectedCopy(widget, nullptr);
    ProtectedCopyPDFView::setDocument(widget, nullptr);
  } else if (isPreviewImage(widget)) {
    // Setting null removes the entry but frees nothing; the redraw then replaces the picture still
    // on the screen.
    g_object_set_data(G_OBJECT(widget), kImageKey, nullptr);
    gtk_widget_queue_draw(widget);
  }
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), wipeOne, nullptr);
}

GtkWidget* scrolled(GtkWidget* child) {
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  // With no horizontal scrolling the child has to fit the width, which is why the text view wraps,
  // at characters, so that even a long unbroken line fits.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(scroller), child);
  gtk_widget_set_hexpand(scroller, TRUE);
  gtk_widget_set_vexpand(scroller, TRUE);
  return scroller;
}

} // namespace

GtkWidget* attachmentPreviewWidget(PreviewContent& content, const ProtectedCopy& copy) {
  switch (content.kind) {
  case PreviewContent::Kind::document: {
    GtkWidget* view = ProtectedCopyPDFView::create();
    ProtectedCopyPDFView::setProtectedCopy(view, copy);
    ProtectedCopyPDFView::setDocument(view, popplerDocumentOf(content.document.get()));
    nameFor(view, kDocumentName, ATK_ROLE_DOCUMENT_FRAME);
    return scrolled(view);
  }
  case PreviewContent::Kind::image: {
    GtkWidget* area = gtk_drawing_area_new();
    // isPreviewImage recognises the area by this name, and the wipe relies on that; both strings
    // must stay equal.
    gtk_widget_set_name(area, "zindle-preview-image");
    // Stored without a destroy function, so the area holds no reference of its own to the pixbuf.
    g_object_set_data(G_OBJECT(area), kImageKey, pixbufOf(content.image.get()));
    g_signal_connect(area, "draw", G_CALLBACK(drawImage), nullptr);
    nameFor(area, kImageName, ATK_ROLE_IMAGE);
    gtk_widget_set_hexpand(area, TRUE);
    gtk_widget_set_vexpand(area, TRUE);
    return area;
  }
  case PreviewContent::Kind::text:
    break;
  }
  GtkWidget* view = ProtectedCopyTextView::create();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_monospace(GTK_TEXT_VIEW(view), TRUE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_CHAR);
  ProtectedCopyTextView::setText(view, content.text);
  ProtectedCopyTextView::setProtectedCopy(view, copy);
  nameFor(view, kTextName);
  return scrolled(view);
}

bool isPreviewImage(GtkWidget* widget) {
  return GTK_IS_DRAWING_AREA(widget) &&
         g_strcmp0(gtk_widget_get_name(widget), "zindle-preview-image") == 0;
}

void wipePreviewWidgets(GtkWidget* root) {
  if (root)
    wipeOne(root, nullptr);
}

} // namespace zindle
