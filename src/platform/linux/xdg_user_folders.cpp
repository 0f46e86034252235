/*
 * Builds each folder path from the environment or GLib's answers, keeping no state and neither
 * creating a folder nor checking that it exists.
 */
#include "platform/linux/xdg_user_folders.h"

#include <glib.h>

namespace zindle {
namespace {

// XDG base directory rules ignore relative values.
std::filesystem::path baseDirectory(const char* variable, const char* fallback) {
  const char* value = g_getenv(variable);
  // An empty value fails this test too, its first character being the terminator: XDG_CACHE_HOME
  // set to "" or "cache" gives ~/.cache.
  if (value && value[0] == '/')
    return value;
  return std::filesystem::path(g_get_home_dir()) / fallback;
}

} // namespace

std::filesystem::path XdgUserFolders::dataHome() const {
  return baseDirectory("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path XdgUserFolders::cacheHome() const {
  return baseDirectory("XDG_CACHE_HOME", ".cache");
}

std::filesystem::path XdgUserFolders::downloads() const {
  // GLib gives null for an unconfigured folder, so the pointer is tested before its first
  // character.
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      folder && folder[0] == '/')
    return folder;
  return g_get_home_dir();
}

std::filesystem::path XdgUserFolders::documents() const {
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
      folder && folder[0] == '/')
    return folder;
  // Callers must test for the empty path: a name appended to it would be relative.
  return {};
}

std::filesystem::path XdgUserFolders::home() const {
  return g_get_home_dir();
}

std::filesystem::path XdgUserFolders::configHome() const {
  return baseDirectory("XDG_CONFIG_HOME", ".config");
}

} // namespace zindle
