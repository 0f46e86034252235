#include "platform/linux/gio_workspace.h"

#include "platform/linux/glib_ptr.h"

#include <gio/gio.h>

namespace zindle {

void GioWorkspace::openUrl(const std::string& url) {
  if (url.empty())
    return;
  GErrorOut ignored;
  g_app_info_launch_default_for_uri(url.c_str(), nullptr, ignored.receive());
}

void GioWorkspace::revealFile(const std::filesystem::path& file) {
  GCharPtr fileUri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
  GCharPtr folderUri(g_filename_to_uri(file.parent_path().c_str(), nullptr, nullptr));
  if (!fileUri || !folderUri)
    return;
  GErrorOut error;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.receive()));
  const auto openFolder = [](const char* uri) {
    GErrorOut ignored;
    g_app_info_launch_default_for_uri(uri, nullptr, ignored.receive());
  };
  if (!bus)
    return openFolder(folderUri.get());
  const char* uris[] = {fileUri.get(), nullptr};
  g_dbus_connection_call(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GCharPtr folder(static_cast<gchar*>(data));
        GErrorOut failed;
        GVariant* reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, failed.receive());
        if (reply)
          return g_variant_unref(reply);
        GErrorOut ignored;
        g_app_info_launch_default_for_uri(folder.get(), nullptr, ignored.receive());
      },
      folderUri.release());
}

} // namespace zindle
