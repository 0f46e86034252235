// A top-level window whose corners show what lies behind it: an RGBA visual where
// the screen composites, and a draw handler that clears the window to transparent
// before its children paint. Each window chooses when it clears.
#pragma once

#include <gtk/gtk.h>

namespace zindle {

// Gives `window` the screen's RGBA visual when the screen composites; whether it did.
bool useRgbaVisual(GtkWidget* window);
// A "draw" handler: clears what it paints to transparent and lets the children draw.
gboolean paintTransparent(GtkWidget* widget, cairo_t* cr, gpointer data);

} // namespace zindle
