#include "platform/linux/gtk_file_dialogs.h"

#include "platform/linux/dialog_labels.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/gtk_dialog_focus.h"
#include "platform/linux/gtk_panel_window.h"

#include <gtk/gtk.h>

namespace zindle {

struct GtkFileDialogs::Open {
  GtkFileDialogs* owner = nullptr;
  GObjectPtr<GtkWidget> dialog;
  // Forgotten when the panel's window is destroyed first.
  GtkPanelWindow* panel = nullptr;
  Completion completion;
  std::optional<std::filesystem::path> chosen;
  bool answered = false;
  unsigned finishing = 0; // the idle source that gives the answer

  static void panelDestroyed(GtkWidget*, gpointer data) {
    static_cast<Open*>(data)->panel = nullptr;
  }

  void detachPanel() {
    if (!panel)
      return;
    g_signal_handlers_disconnect_by_data(panel->window(), this);
    panel->sheetDetached();
    panel = nullptr;
  }

  static void response(GtkDialog* dialog, gint id, gpointer data) {
    auto* open = static_cast<Open*>(data);
    if (id == GTK_RESPONSE_ACCEPT) {
      GObjectPtr<GFile> file(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
      if (file)
        if (GCharPtr path(g_file_get_path(file.get())); path)
          open->chosen = std::filesystem::path(path.get());
    }
    open->answered = true;
    g_signal_handlers_disconnect_by_data(dialog, open);
    GtkPanelWindow* panel = open->panel;
    open->detachPanel();
    // The window manager need not give the focus back to the panel.
    if (releaseDialog(GTK_WIDGET(dialog)) && panel && gtk_widget_get_visible(panel->window()))
      gtk_window_present_with_time(GTK_WINDOW(panel->window()), gtk_get_current_event_time());
    g_signal_connect(dialog, "destroy", G_CALLBACK(gone), open);
    destroyDialogOnceLeft(GTK_WIDGET(dialog));
  }

  // What the user chose is acted on once the chooser is off the screen (an import
  // may keep the main thread a while), and outside its destruction.
  static void gone(GtkWidget*, gpointer data) {
    auto* open = static_cast<Open*>(data);
    if (open->finishing == 0)
      open->finishing = g_idle_add(finish, open);
  }

  static gboolean finish(gpointer data) {
    auto* open = static_cast<Open*>(data);
    open->finishing = 0;
    Completion completion = std::move(open->completion);
    std::optional<std::filesystem::path> chosen = std::move(open->chosen);
    open->owner->forget(*open); // `open` is gone from here on
    if (completion)
      completion(std::move(chosen));
    return G_SOURCE_REMOVE;
  }
};

GtkFileDialogs::GtkFileDialogs() = default;

GtkFileDialogs::~GtkFileDialogs() {
  while (!open_.empty())
    forget(*open_.front());
}

void GtkFileDialogs::chooseFolder(PanelWindow& parent, const FolderChoice& choice,
                                  Completion completion) {
  auto* panel = dynamic_cast<GtkPanelWindow*>(&parent);
  GtkWindow* window = panel ? GTK_WINDOW(panel->window()) : nullptr;

  auto open = std::make_unique<Open>();
  open->owner = this;
  open->completion = std::move(completion);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      choice.title.c_str(), window, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, kCancelLabel,
      GTK_RESPONSE_CANCEL, choice.accept.empty() ? kOpenLabel : choice.accept.c_str(),
      GTK_RESPONSE_ACCEPT, nullptr);
  open->dialog.reset(GTK_WIDGET(g_object_ref(dialog)));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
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
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  keepDialogOnClose(dialog);
  g_signal_connect(dialog, "response", G_CALLBACK(Open::response), open.get());
  if (panel) {
    open->panel = panel;
    g_signal_connect(panel->window(), "destroy", G_CALLBACK(Open::panelDestroyed), open.get());
    panel->sheetAttached();
  }
  open_.push_back(std::move(open));
  gtk_widget_show(dialog);
}

void GtkFileDialogs::forget(Open& chooser) {
  if (chooser.finishing != 0)
    g_source_remove(chooser.finishing);
  GtkWidget* dialog = chooser.dialog.get();
  g_signal_handlers_disconnect_by_data(dialog, &chooser);
  chooser.detachPanel();
  // An answered one goes by itself.
  if (!chooser.answered)
    gtk_widget_destroy(dialog);
  open_.remove_if([&](const std::unique_ptr<Open>& entry) { return entry.get() == &chooser; });
}

} // namespace zindle
