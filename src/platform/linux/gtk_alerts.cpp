#include "platform/linux/gtk_alerts.h"

#include "platform/linux/dialog_labels.h"
#include "platform/linux/gtk_dialog_focus.h"

#include <gtk/gtk.h>

namespace zindle {
namespace {

// Without buttons: GTK's own would speak the locale's language rather than ours.
GtkWidget* makeDialog(GtkApplication* application, const std::string& message,
                      const std::string& informative) {
  GtkWindow* parent = application ? gtk_application_get_active_window(application) : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                             GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", informative.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), message.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  if (application)
    gtk_window_set_application(GTK_WINDOW(dialog), application);
  return dialog;
}

// Runs `dialog` to its answer and destroys it. The window manager need not give the
// focus back to the window the alert sat above: when the user was in the alert, it
// goes back by hand, before the alert goes (gtk_dialog_focus.h).
int runModal(Scheduler& scheduler, GtkWidget* dialog) {
  int response;
  {
    ModalScope modal(scheduler);
    response = gtk_dialog_run(GTK_DIALOG(dialog));
  }
  GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
  if (releaseDialog(dialog) && parent && gtk_widget_get_visible(GTK_WIDGET(parent)))
    gtk_window_present_with_time(parent, gtk_get_current_event_time());
  destroyDialogOnceLeft(dialog);
  return response;
}

} // namespace

void GtkAlerts::showModal(const std::string& message, const std::string& informative) {
  GtkWidget* dialog = makeDialog(application_, message, informative);
  gtk_dialog_add_button(GTK_DIALOG(dialog), kOkLabel, GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  runModal(scheduler_, dialog);
}

std::size_t GtkAlerts::showChoice(const std::string& message, const std::string& informative,
                                  const std::vector<std::string>& buttons) {
  if (buttons.empty())
    return 0;
  GtkWidget* dialog = makeDialog(application_, message, informative);
  // GTK lays buttons out in the order added; the default (first) goes rightmost.
  for (std::size_t i = buttons.size(); i-- > 0;)
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), static_cast<int>(i));
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  const int response = runModal(scheduler_, dialog);
  if (response < 0 || static_cast<std::size_t>(response) >= buttons.size())
    return buttons.size() - 1;
  return static_cast<std::size_t>(response);
}

} // namespace zindle
