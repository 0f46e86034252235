#include "platform/linux/gtk_alerts.h"

#include <gtk/gtk.h>

namespace zindle {
namespace {

GtkWidget* makeDialog(GtkApplication* application, const std::string& message,
                      const std::string& informative, GtkButtonsType buttons) {
  GtkWindow* parent = application ? gtk_application_get_active_window(application) : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, buttons,
                                             "%s", message.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", informative.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), message.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  if (application)
    gtk_window_set_application(GTK_WINDOW(dialog), application);
  return dialog;
}

} // namespace

void GtkAlerts::showModal(const std::string& message, const std::string& informative) {
  GtkWidget* dialog = makeDialog(application_, message, informative, GTK_BUTTONS_OK);
  {
    ModalScope modal(scheduler_);
    gtk_dialog_run(GTK_DIALOG(dialog));
  }
  gtk_widget_destroy(dialog);
}

std::size_t GtkAlerts::showChoice(const std::string& message, const std::string& informative,
                                  const std::vector<std::string>& buttons) {
  if (buttons.empty())
    return 0;
  GtkWidget* dialog = makeDialog(application_, message, informative, GTK_BUTTONS_NONE);
  // GTK lays buttons out in the order added; the default (first) goes rightmost.
  for (std::size_t i = buttons.size(); i-- > 0;)
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), static_cast<int>(i));
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  int response;
  {
    ModalScope modal(scheduler_);
    response = gtk_dialog_run(GTK_DIALOG(dialog));
  }
  gtk_widget_destroy(dialog);
  if (response < 0 || static_cast<std::size_t>(response) >= buttons.size())
    return buttons.size() - 1;
  return static_cast<std::size_t>(response);
}

} // namespace zindle
