// Source bookmarks as stored with a file card: resolving one only looks at the file
// it names. A bookmark of a file of our own is mixed in, so that both resolving
// paths are reached.
#include "fuzz_input.h"
#include "storage/attachment_source.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>

using namespace zindle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const test::TempDir temp;
  static const std::filesystem::path file = [] {
    std::ofstream(temp / "source.txt") << "source";
    return temp / "source.txt";
  }();
  static const std::string own = [] {
    const Bytes bytes = AttachmentSource::bookmark(file);
    return std::string(bytes.begin(), bytes.end());
  }();

  // "@" stands for the bookmark of the file above, so that a seed can change its fields.
  std::string input(fuzz::textOf(data, size));
  if (const auto at = input.find('@'); at != std::string::npos)
    input.replace(at, 1, own);
  try {
    const AttachmentSource::Resolved resolved = AttachmentSource::resolve(asBytes(input));
    if (!resolved.url.is_absolute())
      std::abort();
  } catch (const Failure&) {
  }
  return 0;
}
