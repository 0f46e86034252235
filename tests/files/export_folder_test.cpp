// Where an export's save panel starts: the last export's folder while it is one,
// else the documents folder while it is one, else home; never a relative path,
// which would be the working directory. The suggested name is a plain name
// whatever was stored, and the place a copy went is told readably.
#include "files/export_folder.h"

#include "support/fake_platform.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zindle::export_folder_test {
namespace {

namespace fs = std::filesystem;

TEST(ExportFolder, TheLastFolderThenDocumentsThenHome) {
  test::TempDir dir;
  fs::create_directory(dir / "last");
  fs::create_directory(dir / "Documents");
  std::ofstream(dir / "file") << "x";
  test::FakeUserFolders folders;
  // This folder is not created, so the rows that expect it show that home is returned without
  // being checked for existence.
  folders.homeFolder = dir / "home";

  // Only `last` and `Documents` exist as folders. `file` exists but is a regular file, so it is
  // passed over like the missing `gone`. The bare "last" and "Documents" are relative and lose to
  // the next choice.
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

TEST(ExportFileName, SuggestsOnlyAPlainName) {
  // Control characters go before the path is split: "\n../.x" must become "../.x" for its first
  // part to count as "..", leaving "x". Empty, "." and ".." parts are dropped and the rest joined
  // with "_", so "a//./b/" gives "a_b". Dots are stripped at the front only, and the fallback is
  // used when nothing remains.
  const struct {
    std::string stored;
    std::string expected;
  } cases[] = {
      {"보고서 2024.최종.pdf", "보고서 2024.최종.pdf"},
      {"  앞뒤 공백 .txt ", "  앞뒤 공백 .txt "},
      {"../../../.bashrc", "bashrc"},
      {"/etc/passwd", "etc_passwd"},
      {"2024/03 영수증.pdf", "2024_03 영수증.pdf"},
      {"a//./b/", "a_b"},
      {"...hidden..txt", "hidden..txt"},
      {"줄\n바꿈\t\x7f.txt", "줄바꿈.txt"},
      {"\n../.x", "x"},
      {"c1\xc2\x85\xc2\x9f.txt\xc2\xa0", "c1.txt\xc2\xa0"},
      {"", "첨부파일"},
      {"..", "첨부파일"},
      {"/./../", "첨부파일"},
      {"...", "첨부파일"},
      {"\r\n", "첨부파일"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(exportFileName(c.stored, "첨부파일"), c.expected);
  }
}

TEST(ExportedPlace, NamesTheCopyFromHomeAndReadably) {
  // Home is matched by whole path parts, so "/home/user2" is not under "/home/u". A home of "/" or
  // "" gives no "~". Each undecodable byte becomes one U+FFFD.
  const struct {
    fs::path file;
    fs::path home;
    std::string expected;
  } cases[] = {
      {"/home/u/Documents/보고서.pdf", "/home/u", "~/Documents/보고서.pdf"},
      {"/home/u/a.pdf", "/home/u/", "~/a.pdf"},
      {"/home/u/./x/../a.pdf", "/home/u", "~/a.pdf"},
      {"/home/user2/a.pdf", "/home/u", "/home/user2/a.pdf"},
      {"/media/usb/a.pdf", "/home/u", "/media/usb/a.pdf"},
      {"/a.pdf", "/", "/a.pdf"},
      {"/home/u/a.pdf", "", "/home/u/a.pdf"},
      {"/home/u/줄\n바꿈.pdf", "/home/u", "~/줄바꿈.pdf"},
      {"/home/u/\xff\xfe.pdf", "/home/u", "~/\xef\xbf\xbd\xef\xbf\xbd.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string() + " | " + c.home.string());
    EXPECT_EQ(exportedPlace(c.file, c.home), c.expected);
  }
}

} // namespace
} // namespace zindle::export_folder_test
