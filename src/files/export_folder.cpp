/*
 * Cleans names and picks folders for exports. A stored name becomes a single plain file name, a
 * finished export's path becomes short readable text, and the start folder is the first candidate
 * that is a folder at the moment of asking. Names and notices share one filter for control
 * characters.
 */
#include "files/export_folder.h"

#include "base/unicode.h"

#include <sys/stat.h>

#include <algorithm>

namespace zindle {
namespace {

bool isFolder(const std::filesystem::path& path, FileSystem& fs) {
  // A relative path is refused before the stat, since it would resolve against the working
  // directory. An empty path is not absolute either, so having no last export folder ends here.
  struct stat info {};
  return path.is_absolute() && fs.stat(path.native(), &info) == 0 && S_ISDIR(info.st_mode);
}

// C0, DEL and, as UTF-8, C1 (U+0080 to U+009F).
std::string withoutControls(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f)
      continue;
    // C1 controls take two bytes in UTF-8, so both are skipped: C2 85 vanishes, while C2 A9 is
    // kept.
    if (byte == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        ++i;
        continue;
      }
    }
    kept += text[i];
  }
  return kept;
}

} // namespace

std::string exportFileName(std::string_view stored, std::string_view fallback) {
  const std::string text = withoutControls(stored);
  std::string name;
  size_t start = 0;
  // Empty parts count as dots only and are dropped with them. "../.x/y" gives ".x" and "y", joined
  // as ".x_y", and the erase below makes it "x_y".
  while (start <= text.size()) {
    const size_t end = std::min(text.find('/', start), text.size());
    const std::string_view part = std::string_view(text).substr(start, end - start);
    const bool onlyDots = part.find_first_not_of('.') == std::string_view::npos;
    if (!onlyDots) {
      if (!name.empty())
        name += '_';
      name += part;
    }
    start = end + 1;
  }
  name.erase(0, name.find_first_not_of('.'));
  if (name.find_first_not_of(' ') == std::string::npos)
    return std::string(fallback);
  return name;
}

std::string exportedPlace(const std::filesystem::path& file, const std::filesystem::path& home) {
  std::string place = file.lexically_normal().string();
  std::string prefix = home.lexically_normal().string();
  while (prefix.size() > 1 && prefix.back() == '/')
    prefix.pop_back();
  // The slash after the prefix is required, so with home "/home/a" the file "/home/a/b.txt"
  // becomes "~/b.txt" and "/home/ab/c" stays whole.
  if (home.is_absolute() && prefix != "/" && place.size() > prefix.size() + 1 &&
      place.compare(0, prefix.size(), prefix) == 0 && place[prefix.size()] == '/')
    place = "~" + place.substr(prefix.size());
  if (!unicode::isValidUtf8(place))
    place = unicode::fromUtf16(unicode::toUtf16(place));
  return withoutControls(place);
}

std::filesystem::path exportStartFolder(const std::filesystem::path& lastExportFolder,
                                        const UserFolders& folders, FileSystem& fs) {
  for (const std::filesystem::path& folder : {lastExportFolder, folders.documents()})
    if (isFolder(folder, fs))
      return folder;
  return folders.home();
}

} // namespace zindle
