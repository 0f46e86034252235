// Update archives as a server sends them (once their signature checks out, but a
// signing key can leak): unpacking must stay inside its own new folder whatever
// the archive holds.
#include "base/failure.h"
#include "fuzz_input.h"
#include "support/temp_dir.h"
#include "update/install_layout.h"

#include <cstdlib>
#include <fstream>

using namespace zindle;

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  test::TempDir temp;
  const fs::path archive = temp / "update.tar.xz";
  std::ofstream(archive, std::ios::binary) << fuzz::textOf(data, size);
  const fs::path parent = temp / "versions";
  fs::create_directory(parent);
  try {
    const fs::path unpacked = unpackArchive(archive, parent);
    if (unpacked.parent_path() != parent)
      std::abort();
  } catch (const Failure&) {
    // A refused archive leaves nothing behind.
    if (!fs::is_empty(parent))
      std::abort();
  }
  // Nothing lands beside the archive or outside the folder.
  for (const auto& entry : fs::directory_iterator(temp.path())) {
    if (entry.path() != archive && entry.path() != parent)
      std::abort();
  }
  return 0;
}
