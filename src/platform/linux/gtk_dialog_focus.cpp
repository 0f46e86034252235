#include "platform/linux/gtk_dialog_focus.h"

#include <gtk/gtk.h>

// Xlib's macros (None, Bool, ...) come after every other header.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace zindle {
namespace {

constexpr guint kLongestWaitMs = 1000;
constexpr const char* kGoingKey = "zindle-dialog-going";

void activeChanged(GtkWidget* dialog, GParamSpec*, gpointer);

// Once only: the focus leaving and the longest wait both come here.
gboolean destroyNow(gpointer data) {
  auto* dialog = static_cast<GtkWidget*>(data);
  if (!g_object_steal_data(G_OBJECT(dialog), kGoingKey))
    return G_SOURCE_REMOVE;
  g_signal_handlers_disconnect_by_func(dialog, reinterpret_cast<gpointer>(activeChanged), nullptr);
  if (!gtk_widget_in_destruction(dialog))
    gtk_widget_destroy(dialog);
  return G_SOURCE_REMOVE;
}

void activeChanged(GtkWidget* dialog, GParamSpec*, gpointer) {
  if (!gtk_window_is_active(GTK_WINDOW(dialog)))
    g_idle_add_full(G_PRIORITY_DEFAULT, destroyNow, g_object_ref(dialog), g_object_unref);
}

// Whether the X server's input focus lies in `window` (the focus may be on a child
// of it, GDK's focus window).
bool holdsServerFocus(GtkWidget* dialog) {
  GdkWindow* window = gtk_widget_get_window(dialog);
  GdkDisplay* display = gtk_widget_get_display(dialog);
  if (!window || !GDK_IS_X11_DISPLAY(display))
    return false;
  ::Display* x = GDK_DISPLAY_XDISPLAY(display);
  const ::Window target = GDK_WINDOW_XID(window);
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(x, &focus, &revert);
  for (::Window at = focus; at != 0 && at != PointerRoot;) {
    if (at == target)
      return true;
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, at, &root, &parent, &children, &count))
      return false;
    if (children)
      XFree(children);
    if (parent == root)
      return false;
    at = parent;
  }
  return false;
}

} // namespace

void keepDialogOnClose(GtkWidget* dialog) {
  // GtkDialog's own handler, connected first, answers and leaves the rest to the
  // default, which destroys; this one stops it there.
  g_signal_connect(dialog, "delete-event", G_CALLBACK(gtk_true), nullptr);
}

bool dialogHasFocus(GtkWidget* dialog) {
  return gtk_window_is_active(GTK_WINDOW(dialog)) || holdsServerFocus(dialog);
}

bool releaseDialog(GtkWidget* dialog) {
  const bool focused = dialogHasFocus(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), FALSE);
  if (GdkWindow* window = gtk_widget_get_window(dialog))
    gdk_window_set_modal_hint(window, FALSE);
  return focused;
}

void destroyDialogOnceLeft(GtkWidget* dialog) {
  if (g_object_get_data(G_OBJECT(dialog), kGoingKey))
    return;
  if (!dialogHasFocus(dialog)) {
    gtk_widget_destroy(dialog);
    return;
  }
  g_object_set_data(G_OBJECT(dialog), kGoingKey, GINT_TO_POINTER(1));
  g_signal_connect(dialog, "notify::is-active", G_CALLBACK(activeChanged), nullptr);
  g_timeout_add_full(G_PRIORITY_DEFAULT, kLongestWaitMs, destroyNow, g_object_ref(dialog),
                     g_object_unref);
}

} // namespace zindle
