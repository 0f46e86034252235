// User defaults in a small GLib key file (group "Defaults"), read once and rewritten
// whole, atomically and owner-only, on every change. A file that cannot be read or
// parsed counts as empty; a write that fails keeps the value for this run only.
#pragma once

#include "platform/user_defaults.h"

#include <filesystem>

typedef struct _GKeyFile GKeyFile;

namespace zindle {

class KeyFileDefaults final : public UserDefaults {
public:
  explicit KeyFileDefaults(std::filesystem::path file);
  ~KeyFileDefaults() override;
  KeyFileDefaults(const KeyFileDefaults&) = delete;
  KeyFileDefaults& operator=(const KeyFileDefaults&) = delete;

  std::optional<double> number(const std::string& key) const override;
  void setNumber(const std::string& key, double value) override;
  void remove(const std::string& key) override;
  std::optional<std::string> string(const std::string& key) const override;

  const std::filesystem::path& file() const { return file_; }

private:
  bool save();

  std::filesystem::path file_;
  GKeyFile* keyFile_;
};

} // namespace zindle
