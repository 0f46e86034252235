/*
 * Creates a uniquely named folder under the system's temporary folder, or under ZINDLE_TEST_TMP
 * when that is set, and removes it on destruction without throwing.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace zindle::test {

TempDir::TempDir() {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  if (const char* custom = std::getenv("ZINDLE_TEST_TMP")) {
    base = custom;
    std::filesystem::create_directories(base);
  }
  // mkdtemp replaces the six X in place, so afterwards the string holds the path of the created
  // folder.
  std::string pattern = (base / "zindle-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests narrow permissions; widen them again so everything can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Links are skipped because changing permissions follows them and would alter a target outside
    // the folder.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

} // namespace zindle::test
