// Screenshots in the desktop tests: saved beside the test for a person to look at,
// and checked for showing anything at all.
#pragma once

#include <gtk/gtk.h>

#include <cstring>

namespace zindle::test {

// Whether a screenshot of the window holds more than one colour; saved as `file`.
inline bool screenshotShowsSomething(GtkWidget* window, const char* file) {
  GdkWindow* gdkWindow = gtk_widget_get_window(window);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdkWindow, 0, 0, gdk_window_get_width(gdkWindow),
                                               gdk_window_get_height(gdkWindow));
  if (!shot)
    return false;
  gdk_pixbuf_save(shot, file, "png", nullptr, nullptr);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot);
  const int channels = gdk_pixbuf_get_n_channels(shot);
  bool varied = false;
  for (int y = 0; y < gdk_pixbuf_get_height(shot) && !varied; y += 3)
    for (int x = 0; x < gdk_pixbuf_get_width(shot) && !varied; x += 3)
      varied = std::memcmp(pixels, pixels + y * stride + x * channels, 3) != 0;
  g_object_unref(shot);
  return varied;
}

// The same for a widget drawn offscreen, so that windows of other tests on the same
// display cannot cover it.
inline bool drawingShowsSomething(GtkWidget* widget, const char* file) {
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  if (width <= 1 || height <= 1)
    return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_write_to_png(surface, file);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  bool varied = false;
  for (int y = 0; y < height && !varied; y += 3)
    for (int x = 0; x < width && !varied; x += 3)
      varied = std::memcmp(pixels, pixels + y * stride + x * 4, 3) != 0;
  cairo_surface_destroy(surface);
  return varied;
}

} // namespace zindle::test
