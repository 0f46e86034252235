#include "platform/linux/gtk_alerts.h"

#include <gtk/gtk.h>

namespace zindle {

void GtkAlerts::showModal(const std::string& message, const std::string& informative) {
  GtkWindow* parent = application_ ? gtk_application_get_active_window(application_) : nullptr;

  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                             GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", informative.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), message.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  if (application_)
    gtk_window_set_application(GTK_WINDOW(dialog), application_);

  {
    ModalScope modal(scheduler_);
    gtk_dialog_run(GTK_DIALOG(dialog));
  }
  gtk_widget_destroy(dialog);
}

} // namespace zindle
