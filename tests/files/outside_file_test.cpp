/*
 * Runs readOutsideFile on pipes, devices, folders, sparse files and /proc entries through a
 * FaultyFileSystem, which counts calls and can make a named one fail. A refusal arrives as a
 * Failure whose text or error code is compared, a success as SecretBytes. The size limit is tested
 * against the size reported before the read and against the bytes that really come, where one byte
 * above the limit may be returned.
 */
#include "files/outside_file.h"

#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zindle::outside_file_test {
namespace {

namespace fs = std::filesystem;
using test::FaultyFileSystem;
using test::TempDir;

constexpr std::size_t kLimit = 20'000'000;
const std::string kSizeText = "20MB 이하의 파일을 선택해주세요.";

// Gives "(read)" when nothing is thrown, so that a file read by mistake shows up as a text
// mismatch.
std::string failureText(FileSystem& files, const fs::path& path, std::size_t limit = kLimit) {
  try {
    readOutsideFile(files, path, limit, kSizeText);
  } catch (const Failure& failure) {
    return failure.description();
  }
  return "(read)";
}

// truncate sets the length without writing data, so a file of 20,000,001 bytes costs almost
// nothing to make.
void makeSparse(const fs::path& path, off_t size) {
  std::ofstream(path).close();
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

TEST(OutsideFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
  TempDir temp;
  ASSERT_EQ(::mkfifo((temp / "pipe").c_str(), 0600), 0);
  fs::create_directory(temp / "folder");
  fs::create_symlink("/dev/zero", temp / "zero-link");

  // A FIFO with no writer would block a plain open or read forever.
  for (const fs::path& path :
       {temp / "pipe", fs::path("/dev/zero"), temp / "folder", temp / "zero-link"}) {
    // A new instance per path starts the counts at zero; the one close expected shows that a
    // refusal still releases the descriptor.
    FaultyFileSystem files;
    EXPECT_EQ(failureText(files, path), kNotAFileText) << path;
    EXPECT_EQ(files.calls("read"), 0) << path;
    EXPECT_EQ(files.calls("close"), 1) << path;
  }
}

TEST(OutsideFile, RefusesAnOversizedFileByItsSizeBeforeReading) {
  TempDir temp;
  makeSparse(temp / "over", kLimit + 1);
  makeSparse(temp / "exact", kLimit);

  FaultyFileSystem files;
  EXPECT_EQ(failureText(files, temp / "over"), kSizeText);
  EXPECT_EQ(files.calls("read"), 0);

  const SecretBytes exact = readOutsideFile(files, temp / "exact", kLimit, kSizeText);
  EXPECT_EQ(exact.size(), kLimit);
}

TEST(OutsideFile, ReadsAFileOfNoReportedSizeWithinTheBound) {
  FaultyFileSystem files;
  const SecretBytes whole = readOutsideFile(files, "/proc/self/status", kLimit, kSizeText);
  EXPECT_NE(whole.view().find("Name:"), std::string_view::npos);

  // The reported size of 0 passes the size check, so only the read is bounded: with limit 10 it
  // stops at 11 bytes, and the extra byte tells the caller that there was more.
  const SecretBytes bounded = readOutsideFile(files, "/proc/self/status", 10, kSizeText);
  EXPECT_EQ(bounded.size(), 11u);
}

// A file that grows between the size check and the read.
class GrowingFileSystem : public FaultyFileSystem {
public:
  explicit GrowingFileSystem(fs::path path) : path_(std::move(path)) {}
  int fstat(int fd, struct stat* info) override {
    const int result = FaultyFileSystem::fstat(fd, info);
    // Appended after the size was taken: the caller is told 10 bytes while 110 are there, and with
    // limit 20 it gets 21.
    std::ofstream(path_, std::ios::app) << std::string(100, 'x');
    return result;
  }

private:
  fs::path path_;
};

TEST(OutsideFile, GivesAtMostOneByteMoreThanTheLimitOfAGrowingFile) {
  TempDir temp;
  std::ofstream(temp / "log") << "0123456789";
  GrowingFileSystem files(temp / "log");
  const SecretBytes data = readOutsideFile(files, temp / "log", 20, kSizeText);
  EXPECT_EQ(data.size(), 21u);
  EXPECT_EQ(data.view().substr(0, 10), "0123456789");
}

TEST(OutsideFile, ReportsFailingCallsAsPosixErrors) {
  TempDir temp;
  std::ofstream(temp / "file") << "content";
  for (const char* call : {"open", "fstat", "read"}) {
    FaultyFileSystem files;
    files.failAt(call, EIO);
    try {
      readOutsideFile(files, temp / "file", kLimit, kSizeText);
      ADD_FAILURE() << call;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.domain(), kPosixErrorDomain) << call;
      EXPECT_EQ(failure.code(), EIO) << call;
    }
  }
  // Without a fault the same file reads fine, so the errors above come from the injected failures.
  FaultyFileSystem files;
  EXPECT_EQ(readOutsideFile(files, temp / "file", kLimit, kSizeText).view(), "content");
}

} // namespace
} // namespace zindle::outside_file_test
