#include "platform/linux/gtk_file_dialogs.h"

#include "platform/linux/dialog_labels.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/gtk_panel_window.h"

#include <gtk/gtk.h>

namespace zindle {

struct GtkFileDialogs::Open {
  GtkFileDialogs* owner = nullptr;
  GObjectPtr<GtkFileChooserNative> chooser;
  // Forgotten when the panel's window is destroyed first.
  GtkPanelWindow* panel = nullptr;
  Completion completion;

  static void panelDestroyed(GtkWidget*, gpointer data) {
    static_cast<Open*>(data)->panel = nullptr;
  }

  static void response(GtkNativeDialog* dialog, gint id, gpointer data) {
    auto* open = static_cast<Open*>(data);
    std::optional<std::filesystem::path> chosen;
    if (id == GTK_RESPONSE_ACCEPT) {
      GObjectPtr<GFile> file(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
      if (file)
        if (GCharPtr path(g_file_get_path(file.get())); path)
          chosen = std::filesystem::path(path.get());
    }
    Completion completion = std::move(open->completion);
    GtkPanelWindow* panel = open->panel;
    open->owner->close(*open); // `open` is gone from here on
    // The window manager need not give the focus back to the panel.
    if (panel && gtk_widget_get_visible(panel->window()))
      gtk_window_present_with_time(GTK_WINDOW(panel->window()), gtk_get_current_event_time());
    if (completion)
      completion(std::move(chosen));
  }
};

GtkFileDialogs::GtkFileDialogs() = default;

GtkFileDialogs::~GtkFileDialogs() {
  while (!open_.empty())
    close(*open_.front());
}

void GtkFileDialogs::chooseFolder(PanelWindow& parent, const FolderChoice& choice,
                                  Completion completion) {
  auto* panel = dynamic_cast<GtkPanelWindow*>(&parent);
  GtkWindow* window = panel ? GTK_WINDOW(panel->window()) : nullptr;

  auto open = std::make_unique<Open>();
  open->owner = this;
  open->completion = std::move(completion);
  open->chooser.reset(gtk_file_chooser_native_new(
      choice.title.c_str(), window, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
      choice.accept.empty() ? kOpenLabel : choice.accept.c_str(), kCancelLabel));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(open->chooser.get());
  if (!choice.message.empty()) {
    GtkWidget* label = gtk_label_new(choice.message.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_show(label);
    gtk_file_chooser_set_extra_widget(chooser, label);
  }
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, FALSE);
  // GTK would start among recent files, where no folder can be chosen.
  gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(open->chooser.get()), TRUE);
  g_signal_connect(open->chooser.get(), "response", G_CALLBACK(Open::response), open.get());
  if (panel) {
    open->panel = panel;
    g_signal_connect(panel->window(), "destroy", G_CALLBACK(Open::panelDestroyed), open.get());
    panel->sheetAttached();
  }
  GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(open->chooser.get());
  open_.push_back(std::move(open));
  gtk_native_dialog_show(dialog);
}

void GtkFileDialogs::close(Open& chooser) {
  g_signal_handlers_disconnect_by_data(chooser.chooser.get(), &chooser);
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser.chooser.get()));
  if (chooser.panel) {
    g_signal_handlers_disconnect_by_data(chooser.panel->window(), &chooser);
    chooser.panel->sheetDetached();
  }
  open_.remove_if([&](const std::unique_ptr<Open>& entry) { return entry.get() == &chooser; });
}

} // namespace zindle
