/*
 * Hands addresses to the desktop's default handler and asks the file manager on the session bus to
 * show a file. revealFile falls back to opening the parent folder, at once without a bus, or from
 * the reply callback when the call fails. Each path ends in one report, so done may run before
 * revealFile returns or later from the main loop.
 */
#include "platform/linux/gio_workspace.h"

#include "platform/linux/glib_ptr.h"

#include <gio/gio.h>

#include <memory>

namespace zindle {
namespace {

// Opens the folder with the default handler of folders; false when there is none
// or it would not start.
bool openFolder(const char* uri) {
  GErrorOut error;
  return g_app_info_launch_default_for_uri(uri, nullptr, error.receive());
}

} // namespace

void GioWorkspace::openUrl(const std::string& url) {
  if (url.empty())
    return;
  GErrorOut ignored;
  g_app_info_launch_default_for_uri(url.c_str(), nullptr, ignored.receive());
}

void GioWorkspace::revealFile(const std::filesystem::path& file,
                              std::function<void(bool shown)> done) {
  auto report = [done = std::move(done)](bool shown) {
    if (done)
      done(shown);
  };
  // The conversion needs an absolute path; a relative one gives null and ends in report(false).
  GCharPtr fileUri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
  GCharPtr folderUri(g_filename_to_uri(file.parent_path().c_str(), nullptr, nullptr));
  if (!fileUri || !folderUri)
    return report(false);
  GErrorOut error;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.receive()));
  if (!bus)
    return report(openFolder(folderUri.get()));
  struct Pending {
    GCharPtr folder;
    std::function<void(bool)> report;
  };
  const char* uris[] = {fileUri.get(), nullptr};
  g_dbus_connection_call(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the Pending allocated for the call, so both outcomes free it.
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GErrorOut failed;
        GVariant* reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, failed.receive());
        if (reply) {
          g_variant_unref(reply);
          return pending->report(true);
        }
        // A timeout lands here too, so the folder may open only after 5000 ms.
        pending->report(openFolder(pending->folder.get()));
      },
      new Pending{std::move(folderUri), std::move(report)});
}

} // namespace zindle
