// Screenshots of a window in the desktop tests: saved beside the test for a person
// to look at, and checked for showing anything at all.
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

} // namespace zindle::test
