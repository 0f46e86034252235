// Where an export's save panel starts: the last export's folder while it is one,
// else the documents folder while it is one, else home; never a relative path,
// which would be the working directory.
#include "files/export_folder.h"

#include "support/fake_platform.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zindle {
namespace {

namespace fs = std::filesystem;

TEST(ExportFolder, TheLastFolderThenDocumentsThenHome) {
  test::TempDir dir;
  fs::create_directory(dir / "last");
  fs::create_directory(dir / "Documents");
  std::ofstream(dir / "file") << "x";
  test::FakeUserFolders folders;
  folders.homeFolder = dir / "home";

  const struct {
    fs::path last;
    fs::path documents;
    fs::path expected;
  } cases[] = {
      {dir / "last", dir / "Documents", dir / "last"},
      {dir / "gone", dir / "Documents", dir / "Documents"},
      {dir / "file", dir / "Documents", dir / "Documents"},
      {"", dir / "Documents", dir / "Documents"},
      {"last", dir / "Documents", dir / "Documents"},
      {"", dir / "Dokumente", dir / "home"},
      {"", "", dir / "home"},
      {dir / "gone", "Documents", dir / "home"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last.string() + " | " + c.documents.string());
    folders.documentsFolder = c.documents;
    EXPECT_EQ(exportStartFolder(c.last, folders, FileSystem::system()), c.expected);
  }
}

} // namespace
} // namespace zindle
