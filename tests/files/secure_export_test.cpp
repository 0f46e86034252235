#include "files/secure_export.h"

#include "base/crypto.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <random>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zindle {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Whether the file's access ACL holds nothing beyond its mode bits.
bool minimalAcl(const fs::path& path) {
  acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (!acl)
    return errno == EOPNOTSUPP;
  const int equivalent = acl_equiv_mode(acl, nullptr);
  acl_free(acl);
  return equivalent == 0;
}

// Anything staged that a write left behind.
std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name.starts_with(".zindle-export"))
      found.push_back(name);
  }
  return found;
}

class SecureExportTest : public ::testing::Test {
protected:
  test::TempDir dir;
  fs::path target = dir / "export.bin";
};

TEST_F(SecureExportTest, PublishesOwnerOnlyFileWithoutExtendedEntries) {
  // Umask 0 and a folder whose default ACL grants another user everything.
  const mode_t savedMask = ::umask(0);
  acl_t inherited = acl_from_text("u::rwx,u:65534:rwx,g::rwx,m::rwx,o::rwx");
  ASSERT_NE(inherited, nullptr);
  const int set = acl_set_file(dir.path().c_str(), ACL_TYPE_DEFAULT, inherited);
  const int setError = errno;
  acl_free(inherited);

  put(target, "old");
  std::vector<fs::path> seen;
  SecureExport::write(bytesOf("new content"), target, nullptr,
                      [&](SecureExport::Stage stage, const fs::path& staging) {
                        seen.push_back(staging);
                        EXPECT_EQ(modeOf(staging), 0600u);
                        EXPECT_TRUE(minimalAcl(staging));
                        EXPECT_EQ(modeOf(staging.parent_path()), 0700u);
                        EXPECT_TRUE(staging.filename().string().starts_with(".zindle-export-"));
                        EXPECT_EQ(contents(staging),
                                  stage == SecureExport::Stage::created ? "" : "new content");
                      });
  ::umask(savedMask);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(contents(target), "new content");
  EXPECT_EQ(modeOf(target), 0600u);
  EXPECT_TRUE(minimalAcl(target));
  EXPECT_TRUE(leftovers(dir.path()).empty());
  if (set != 0 && setError == EOPNOTSUPP)
    GTEST_SKIP() << "the test folder's file system keeps no ACLs";
  ASSERT_EQ(set, 0);

  // Empty data is an empty file, owner-only all the same.
  SecureExport::write({}, dir / "empty", nullptr, nullptr);
  EXPECT_EQ(fs::file_size(dir / "empty"), 0u);
  EXPECT_EQ(modeOf(dir / "empty"), 0600u);
  EXPECT_TRUE(minimalAcl(dir / "empty"));
}

TEST_F(SecureExportTest, RefusesWhatIsNoRegularFileInARealFolder) {
  fs::create_directory(dir / "folder");
  put(dir / "file", "kept");
  fs::create_symlink(dir / "file", dir / "link-to-file");
  fs::create_symlink(dir / "folder", dir / "link-to-folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const std::string notRegular =
      "일반 파일 위치를 선택해주세요. 연결 파일이나 폴더에는 내보내지 않아요.";
  const struct {
    fs::path destination;
    std::string text;
  } cases[] = {
      {dir / "link-to-file", notRegular},
      {dir / "link-to-folder", notRegular},
      {dir / "folder", notRegular},
      {dir / "fifo", notRegular},
      {dir / "link-to-folder" / "x", "실제 폴더의 파일 위치를 선택해주세요."},
      {dir / "file" / "x", "실제 폴더의 파일 위치를 선택해주세요."},
      {"relative/x", "내보낼 파일 위치가 올바르지 않아요."},
      {dir / "folder" / "..", "내보낼 파일 이름이 올바르지 않아요."},
      {dir / "folder" / ".", "내보낼 파일 이름이 올바르지 않아요."},
      {dir.path() / "folder" / "", "내보낼 파일 이름이 올바르지 않아요."},
  };
  for (const auto& c : cases) {
    try {
      SecureExport::write(bytesOf("x"), c.destination);
      ADD_FAILURE() << c.destination << " was written";
    } catch (const Failure& error) {
      EXPECT_EQ(error.domain(), "Zindle.SecureExport") << c.destination;
      EXPECT_EQ(error.code(), 1);
      EXPECT_EQ(error.description(), c.text) << c.destination;
    }
  }
  EXPECT_EQ(contents(dir / "file"), "kept");
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST_F(SecureExportTest, FaultAtEachCallLeavesTheOldFileAndNothingStaged) {
  const struct {
    const char* call;
    int nth;
    int err;
    std::string text; // empty: the POSIX error itself
  } faults[] = {
      {"open", 1, EACCES, ""},
      {"open", 1, ELOOP, "실제 폴더의 파일 위치를 선택해주세요."},
      {"fstatat", 1, EIO, ""},
      {"mkdirat", 1, ENOSPC, ""},
      {"openat", 1, EMFILE, ""},
      {"fremovexattr", 1, EIO, ""},
      {"setAclFromMode", 1, EIO, ""},
      {"openat", 2, EDQUOT, ""},
      {"fchmod", 1, EIO, ""},
      {"fstat", 1, EIO, ""},
      {"setAclFromMode", 2, EIO, ""},
      {"write", 1, EIO, ""},
      {"write", 1, 0, "내보낼 파일을 끝까지 쓰지 못했어요."},
      {"fsync", 1, EIO, ""},
      {"fstatat", 2, EIO, ""},
      {"fstat", 2, EIO, "내보낼 임시 파일이 변경되어 저장을 취소했어요."},
      {"fstatat", 3, EIO, "내보낼 임시 파일이 변경되어 저장을 취소했어요."},
      {"renameat", 1, EXDEV, ""},
  };
  // Large enough that the kernel may take it in more than one write.
  const std::string payload(3 << 20, 'n');
  for (const auto& fault : faults) {
    SCOPED_TRACE(std::string(fault.call) + " #" + std::to_string(fault.nth) + " errno " +
                 std::to_string(fault.err));
    put(target, "old");
    test::FaultyFileSystem faulty;
    faulty.failAt(fault.call, fault.err, fault.nth);
    try {
      SecureExport::write(bytesOf(payload), target, nullptr, nullptr, faulty);
      ADD_FAILURE() << "published";
    } catch (const Failure& error) {
      if (fault.text.empty()) {
        EXPECT_EQ(error.domain(), kPosixErrorDomain);
        EXPECT_EQ(error.code(), fault.err);
      } else {
        EXPECT_EQ(error.description(), fault.text);
      }
    }
    EXPECT_EQ(contents(target), "old");
    EXPECT_TRUE(leftovers(dir.path()).empty());
  }

  test::FaultyFileSystem interrupted;
  interrupted.failAt("write", EINTR);
  SecureExport::write(bytesOf(payload), target, nullptr, nullptr, interrupted);
  EXPECT_EQ(contents(target), payload) << "an interrupted write is resumed";
}

TEST_F(SecureExportTest, ModelessVolumeStillExports) {
  // A file system without Unix modes refuses the change with EPERM.
  test::FaultyFileSystem faulty;
  faulty.failAt("fchmod", EPERM);
  SecureExport::write(bytesOf("fat"), target, nullptr, nullptr, faulty);
  EXPECT_EQ(contents(target), "fat");
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST_F(SecureExportTest, ChangesWhileWritingAreCaught) {
  const std::string changed = "내보낼 임시 파일이 변경되어 저장을 취소했어요.";
  const std::string notRegular =
      "일반 파일 위치를 선택해주세요. 연결 파일이나 폴더에는 내보내지 않아요.";
  fs::create_directory(dir / "elsewhere");
  const struct {
    const char* what;
    std::function<void(const fs::path& staging)> change;
    std::string text;
  } cases[] = {
      {"staging file replaced",
       [](const fs::path& staging) {
         fs::remove(staging);
         put(staging, "planted");
         fs::permissions(staging, fs::perms::owner_read | fs::perms::owner_write);
       },
       changed},
      {"staging mode widened", [](const fs::path& staging) { ::chmod(staging.c_str(), 0644); },
       changed},
      {"link planted at the destination",
       [&](const fs::path&) {
         fs::remove(target);
         fs::create_symlink(dir / "elsewhere" / "victim", target);
       },
       notRegular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(target);
    put(target, "old");
    try {
      SecureExport::write(bytesOf("new"), target, nullptr,
                          [&](SecureExport::Stage stage, const fs::path& staging) {
                            if (stage == SecureExport::Stage::readyToPublish)
                              c.change(staging);
                          });
      ADD_FAILURE() << "published";
    } catch (const Failure& error) {
      EXPECT_EQ(error.description(), c.text);
    }
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "victim"));
    EXPECT_TRUE(leftovers(dir.path()).empty());
  }
}

TEST_F(SecureExportTest, ParentSwappedForALinkCannotRedirectTheFile) {
  const fs::path parent = dir / "chosen";
  const fs::path moved = dir / "moved";
  const fs::path bait = dir / "bait";
  fs::create_directory(parent);
  fs::create_directory(bait);
  SecureExport::write(bytesOf("secret"), parent / "out", nullptr,
                      [&](SecureExport::Stage stage, const fs::path&) {
                        if (stage != SecureExport::Stage::readyToPublish)
                          return;
                        fs::rename(parent, moved);
                        fs::create_directory_symlink(bait, parent);
                      });
  EXPECT_TRUE(fs::is_empty(bait));
  EXPECT_EQ(contents(moved / "out"), "secret");
  EXPECT_TRUE(leftovers(moved).empty());
}

TEST_F(SecureExportTest, VetoIsRethrownUnchangedAndNothingIsPublished) {
  put(target, "old");
  try {
    SecureExport::write(bytesOf("new"), target, [] { throw Failure("Tindlebox", 7, "veto"); });
    ADD_FAILURE() << "published";
  } catch (const Failure& error) {
    EXPECT_EQ(error.domain(), "Tindlebox");
    EXPECT_EQ(error.code(), 7);
    EXPECT_EQ(error.description(), "veto");
  }
  EXPECT_EQ(contents(target), "old");
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

std::string digestOf(std::span<const std::uint8_t> data) {
  const auto digest = sha256(data);
  return std::string(digest.begin(), digest.end());
}

TEST_F(SecureExportTest, KilledExportLeavesTheOldOrTheWholeNewFile) {
  const std::vector<std::uint8_t> old = bytesOf("the old content");
  std::vector<std::uint8_t> fresh(100u << 20);
  std::mt19937 random(21);
  for (std::size_t i = 0; i < fresh.size(); i += 4096)
    fresh[i] = static_cast<std::uint8_t>(random());
  const std::string oldDigest = digestOf(old);
  const std::string freshDigest = digestOf(fresh);
  std::uniform_int_distribution<int> delayMs(0, 900);

  for (int trial = 0; trial < 12; ++trial) {
    SecureExport::write(old, target);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        SecureExport::write(fresh, target);
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    usleep(static_cast<useconds_t>(delayMs(random)) * 1000);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));

    std::ifstream in(target, std::ios::binary);
    const std::vector<std::uint8_t> found{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    const std::string digest = digestOf(found);
    EXPECT_TRUE(digest == oldDigest || digest == freshDigest) << "trial " << trial;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename();
      if (name == "export.bin")
        continue;
      EXPECT_TRUE(name.starts_with(".zindle-export-tmp-")) << name;
      fs::remove_all(entry.path());
    }
  }
}

} // namespace
} // namespace zindle
