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

} // namespace zindle
