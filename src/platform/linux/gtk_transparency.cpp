/*
 * Picks a visual with alpha for a window, then empties the window's surface at each draw.
 */
#include "platform/linux/gtk_transparency.h"

namespace zindle {

bool useRgbaVisual(GtkWidget* window) {
  GdkScreen* screen = gtk_widget_get_screen(window);
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  if (!rgba || !gdk_screen_is_composited(screen))
    return false;
  // GTK does not recreate existing windows for a new visual, so call this before the widget is
  // realized.
  gtk_widget_set_visual(window, rgba);
  return true;
}

gboolean paintTransparent(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_save(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  // SOURCE overwrites the pixels; under the default OVER, painting with alpha 0 would change
  // nothing.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

} // namespace zindle
