// The yardstick of the start: a bare GTK 3 window with a WebKitGTK view, nothing of
// Zindle's. It writes a one-line local page into the folder it is given, loads it,
// and announces the page's one message on standard error as the program does with
// ZINDLE_REPORT_FIRST_MESSAGE; startup_bench times the two alike. Given a script
// file too, it installs that text as the program installs its bootstrap (top frame,
// document start), so that what handing over a state of that size costs WebKit
// itself can be told apart from what the program adds.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title></head><body>"
    "<script>window.webkit.messageHandlers.quovin.postMessage({method: \"layout\"});</script>"
    "</body></html>";

gboolean announce(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                  gpointer) {
  static bool announced = false;
  if (!announced)
    g_printerr("zindle: first page message\n");
  announced = true;
  JSCValue* answer = jsc_value_new_null(jsc_value_get_context(message));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    g_printerr("usage: bare_webkit_window FOLDER [SCRIPT]\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  const std::string page = std::string(argv[1]) + "/index.html";
  GError* error = nullptr;
  if (!g_file_set_contents(page.c_str(), kPage, -1, &error)) {
    g_printerr("%s\n", error->message);
    g_error_free(error);
    return 1;
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::quovin", G_CALLBACK(announce),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "quovin",
                                                                         nullptr);
  if (argc == 3) {
    gchar* source = nullptr;
    if (!g_file_get_contents(argv[2], &source, nullptr, &error)) {
      g_printerr("%s\n", error->message);
      g_error_free(error);
      return 1;
    }
    WebKitUserScript* script =
        webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_free(source);
  }
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 640);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gchar* uri = g_filename_to_uri(page.c_str(), nullptr, nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  g_object_unref(content);
  return 0;
}
