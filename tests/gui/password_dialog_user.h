// The user at Zindle's password dialog, for the desktop tests: finds the open dialog,
// types into its entry with key events and answers it the ways a user can.
#pragma once

#include "platform/linux/password_dialog_gtk.h"
#include "support/gui_loop.h"

#include <gtk/gtk.h>

#include <string>

namespace zindle::test {

inline GtkWidget* findNamed(GtkWidget* widget, const char* name) {
  if (g_strcmp0(gtk_widget_get_name(widget), name) == 0)
    return widget;
  if (!GTK_IS_CONTAINER(widget))
    return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* it = children; it && !found; it = it->next)
    found = findNamed(GTK_WIDGET(it->data), name);
  g_list_free(children);
  return found;
}

// The password dialog on screen, or null.
inline GtkWidget* openPasswordDialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* it = windows; it && !found; it = it->next)
    if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(it->data)), PasswordDialog::kName) == 0 &&
        gtk_widget_get_visible(GTK_WIDGET(it->data)))
      found = GTK_WIDGET(it->data);
  g_list_free(windows);
  return found;
}

// Waits for the dialog to ask: shown, with its entry ready for input.
inline GtkWidget* awaitPasswordDialog() {
  GtkWidget* dialog = nullptr;
  spinUntil([&] {
    dialog = openPasswordDialog();
    GtkWidget* entry = dialog ? findNamed(dialog, PasswordDialog::kEntryName) : nullptr;
    return entry && gtk_widget_get_sensitive(entry) && gtk_widget_get_realized(entry);
  });
  return dialog;
}

inline GtkWidget* passwordEntry(GtkWidget* dialog) {
  return findNamed(dialog, PasswordDialog::kEntryName);
}

// The texts of the dialog's labels, joined by new lines.
inline std::string dialogText(GtkWidget* widget) {
  std::string text;
  if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget))
    text += std::string(gtk_label_get_text(GTK_LABEL(widget))) + "\n";
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* it = children; it; it = it->next)
      text += dialogText(GTK_WIDGET(it->data));
    g_list_free(children);
  }
  return text;
}

inline void sendKey(GtkWidget* widget, guint keyval) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  event->key.keyval = keyval;
  event->key.time = GDK_CURRENT_TIME;
  GdkDisplay* display = gtk_widget_get_display(widget);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                        &count) &&
      count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
    if (keys[0].level == 1)
      event->key.state = GDK_SHIFT_MASK;
  }
  g_free(keys);
  gtk_widget_event(widget, event);
  event->type = GDK_KEY_RELEASE;
  gtk_widget_event(widget, event);
  gdk_event_free(event);
}

// Types ASCII `text` key by key and presses Enter.
inline void typeAndConfirm(GtkWidget* dialog, const std::string& text) {
  GtkWidget* entry = passwordEntry(dialog);
  for (const char c : text)
    sendKey(entry, gdk_unicode_to_keyval(static_cast<guint32>(c)));
  sendKey(entry, GDK_KEY_Return);
}

} // namespace zindle::test
