#include "platform/linux/gtk_dialog_focus.h"

#include <gtk/gtk.h>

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

} // namespace

bool releaseDialog(GtkWidget* dialog) {
  const bool focused = gtk_window_is_active(GTK_WINDOW(dialog));
  gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
  if (GdkWindow* window = gtk_widget_get_window(dialog))
    gdk_window_set_modal_hint(window, FALSE);
  return focused;
}

void destroyDialogOnceLeft(GtkWidget* dialog) {
  if (!gtk_window_is_active(GTK_WINDOW(dialog))) {
    gtk_widget_destroy(dialog);
    return;
  }
  g_object_set_data(G_OBJECT(dialog), kGoingKey, GINT_TO_POINTER(1));
  g_signal_connect(dialog, "notify::is-active", G_CALLBACK(activeChanged), nullptr);
  g_timeout_add_full(G_PRIORITY_DEFAULT, kLongestWaitMs, destroyNow, g_object_ref(dialog),
                     g_object_unref);
}

} // namespace zindle
