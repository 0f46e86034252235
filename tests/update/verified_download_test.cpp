/*
 * Checks which files removePartialDownloads takes from the update folder while one download is
 * still running, and that a download that fails its final check removes its own file. The folder
 * is filled with look-alikes, swept once and compared row by row.
 */
#include "update/verified_download.h"

#include "base/uuid.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

namespace zindle::verified_download_test {
namespace {

// The two five-byte appends in the test add up to this length, so finish() has a full-length file
// to judge by its signature.
ArchiveExpectation tenBytes() {
  ArchiveExpectation expected;
  expected.length = 10;
  expected.signature.assign(64, 0);
  return expected;
}

TEST(PartialDownloads, OnlyPartialsNoRunningDownloadHoldsAreSwept) {
  test::TempDir home;
  const auto folder = home / "updates";
  makePrivateFolder(folder);
  VerifiedDownload running(folder, tenBytes(), std::vector<std::uint8_t>(32));
  // Five of the ten bytes are in, so the download is still unfinished during the sweep.
  ASSERT_TRUE(running.append("12345"));

  const auto partial = [] { return ".download-" + makeUuid(); };
  std::ofstream(home / "outside") << "not ours to remove";
  enum class Kind { file, folder, link, running };
  struct Case {
    const char* name;
    Kind kind;
    std::filesystem::path path;
    bool kept;
  };
  std::string lower = makeUuid();
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The order matters: the running download's row is read again as cases[2] at the end.
  const Case cases[] = {
      {"a partial of a killed session", Kind::file, folder / partial(), false},
      {"another, in lower case", Kind::file, folder / (".download-" + lower), false},
      {"the running download's", Kind::running, running.path(), true},
      {"a name that is not a UUID", Kind::file, folder / ".download-1234", true},
      {"a finished archive", Kind::file, folder / "Zindle-2.0-notarized.zip", true},
      {"a folder", Kind::folder, folder / partial(), true},
      {"a link to a file elsewhere", Kind::link, folder / partial(), true},
  };
  for (const Case& c : cases) {
    if (c.kind == Kind::file)
      std::ofstream(c.path) << "partial";
    else if (c.kind == Kind::folder)
      std::filesystem::create_directory(c.path);
    else if (c.kind == Kind::link)
      std::filesystem::create_symlink(home / "outside", c.path);
  }

  removePartialDownloads(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // symlink_status looks at the link itself, so the row for the link does not depend on its
    // target.
    EXPECT_EQ(std::filesystem::symlink_status(c.path).type() !=
                  std::filesystem::file_type::not_found,
              c.kept);
  }
  EXPECT_TRUE(std::filesystem::exists(home / "outside"));

  // Once the running download ends its file goes with it, or the next sweep takes it.
  ASSERT_TRUE(running.append("67890"));
  EXPECT_FALSE(running.finish()) << "no valid signature";
  EXPECT_FALSE(std::filesystem::exists(cases[2].path));
  // Sweeping a folder that does not exist must not throw.
  removePartialDownloads(home / "missing");
}

} // namespace
} // namespace zindle::verified_download_test
