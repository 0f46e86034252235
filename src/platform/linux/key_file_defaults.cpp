/*
 * Keeps the whole key file in memory: reads are answered from there, and each change updates it
 * first and then writes all of it out through save. Keys that fail isKey and numbers that are not
 * finite are turned away before they reach the file.
 */
#include "platform/linux/key_file_defaults.h"

#include "platform/linux/glib_ptr.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cmath>

namespace zindle {
namespace {

constexpr const char* kGroup = "Defaults";

// Names that a key file stores as they are.
bool isKey(const std::string& key) {
  // Brackets, equals signs, spaces and line breaks have a meaning in the format, so only plain
  // ASCII names pass: "panel.width" does, "panel width" does not.
  if (key.empty() || key.size() > 100)
    return false;
  for (const char c : key) {
    if (!g_ascii_isalnum(c) && c != '_' && c != '-' && c != '.')
      return false;
  }
  return true;
}

} // namespace

KeyFileDefaults::KeyFileDefaults(std::filesystem::path file)
    : file_(std::move(file)), keyFile_(g_key_file_new()) {
  GErrorOut ignored;
  if (!g_key_file_load_from_file(keyFile_, file_.c_str(), G_KEY_FILE_KEEP_COMMENTS,
                                 ignored.receive())) {
    // Starts over with a new object, so nothing of a half-parsed file remains.
    g_key_file_unref(keyFile_);
    keyFile_ = g_key_file_new();
  }
}

KeyFileDefaults::~KeyFileDefaults() {
  g_key_file_unref(keyFile_);
}

std::optional<double> KeyFileDefaults::number(const std::string& key) const {
  if (!isKey(key))
    return std::nullopt;
  GErrorOut error;
  const double value = g_key_file_get_double(keyFile_, kGroup, key.c_str(), error.receive());
  // GLib returns 0 on failure, so only the error tells a missing or malformed entry from a stored
  // 0.
  if (error || !std::isfinite(value))
    return std::nullopt;
  return value;
}

void KeyFileDefaults::setNumber(const std::string& key, double value) {
  if (!isKey(key) || !std::isfinite(value))
    return;
  g_key_file_set_double(keyFile_, kGroup, key.c_str(), value);
  save();
}

void KeyFileDefaults::remove(const std::string& key) {
  if (!isKey(key))
    return;
  GErrorOut absent;
  // Removing an absent key fails, and the file is then not rewritten.
  if (g_key_file_remove_key(keyFile_, kGroup, key.c_str(), absent.receive()))
    save();
}

std::optional<std::string> KeyFileDefaults::string(const std::string& key) const {
  if (!isKey(key))
    return std::nullopt;
  GCharPtr value(g_key_file_get_string(keyFile_, kGroup, key.c_str(), nullptr));
  if (!value || !g_utf8_validate(value.get(), -1, nullptr))
    return std::nullopt;
  return std::string(value.get());
}

bool KeyFileDefaults::save() {
  gsize length = 0;
  GCharPtr data(g_key_file_to_data(keyFile_, &length, nullptr));
  // Missing folders are created for the owner only; existing ones keep their mode.
  if (g_mkdir_with_parents(file_.parent_path().c_str(), 0700) != 0)
    return false;
  GErrorOut error;
  return g_file_set_contents_full(file_.c_str(), data.get(), static_cast<gssize>(length),
                                  static_cast<GFileSetContentsFlags>(
                                      G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE),
                                  0600, error.receive());
}

} // namespace zindle
