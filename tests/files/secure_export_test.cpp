/*
 * Drives SecureExport::write and sweepStaging against real folders, with injected faults, swapped
 * files and killed child processes. A write fills a file in an owner-only staging folder beside
 * the destination and then renames it into place, so an export that fails or dies must leave the
 * old target whole. The stage observer lets a test step in twice, when the staging file is created
 * and when it is ready to publish. Given a records folder, a write notes its staging folder there
 * first, and sweepStaging uses those notes to remove what a killed export left.
 */
#include "files/secure_export.h"

#include "base/crypto.h"
#include "base/uuid.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <random>
#include <set>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zindle::secure_export_test {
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

// lstat looks at the entry itself, so a link at the path would not pass for the file it points to.
// The mask drops the file type and keeps the permission, set-id and sticky bits.
mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Whether the file's access ACL holds nothing beyond its mode bits.
bool minimalAcl(const fs::path& path) {
  acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  // A file system without ACLs cannot hold an extra entry and counts as minimal; another error
  // counts as not minimal, so the test fails instead of passing unchecked.
  if (!acl)
    return errno == EOPNOTSUPP;
  // The result is 0 when the mode bits express the whole ACL, 1 when there are further entries and
  // -1 on an error, so both of the latter read as not minimal.
  const int equivalent = acl_equiv_mode(acl, nullptr);
  acl_free(acl);
  return equivalent == 0;
}

// Anything staged that a write left behind.
std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    // The prefix covers the staging folders (".zindle-export-tmp-" and a UUID) as well as the
    // files made inside them (".zindle-export-" and the same UUID), should one end up directly in
    // the folder. The target "export.bin" does not match.
    if (name.starts_with(".zindle-export"))
      found.push_back(name);
  }
  return found;
}

class SecureExportTest : public ::testing::Test {
protected:
  // Must stay declared before target, whose initialiser reads it; members are initialised in
  // declaration order.
  test::TempDir dir;
  fs::path target = dir / "export.bin";
};

TEST_F(SecureExportTest, PublishesOwnerOnlyFileWithoutExtendedEntries) {
  // Umask 0 and a folder whose default ACL grants another user everything.
  const mode_t savedMask = ::umask(0);
  // Whatever is created in a folder with a default ACL inherits its entries, and the creation mode
  // only narrows the mask. The entry for user 65534 would therefore survive a plain 0600 creation
  // and make minimalAcl false unless the export strips it.
  acl_t inherited = acl_from_text("u::rwx,u:65534:rwx,g::rwx,m::rwx,o::rwx");
  ASSERT_NE(inherited, nullptr);
  const int set = acl_set_file(dir.path().c_str(), ACL_TYPE_DEFAULT, inherited);
  // errno is saved because acl_free and the calls after it may overwrite it. The result is judged
  // only at the end, so the mode checks also run where ACLs are not supported.
  const int setError = errno;
  acl_free(inherited);

  put(target, "old");
  std::vector<fs::path> seen;
  // The observer sees the staging file once while it is still empty and once when it is filled,
  // which shows that the restrictions are in place before any content is.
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
  // Only missing ACL support skips the rest; another reason for the default ACL not being set
  // fails at the assertion below.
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
  // Three kinds of refusal: the destination exists but is not a regular file, its parent is not a
  // real folder, or the path itself is unfit. A link is refused even when it leads to a regular
  // file. A path ending in "..", "." or a slash has no usable file name; joining "" to "folder"
  // gives the form with the slash.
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
  // A write that followed link-to-file would have replaced these bytes with "x".
  EXPECT_EQ(contents(dir / "file"), "kept");
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST_F(SecureExportTest, FaultAtEachCallLeavesTheOldFileAndNothingStaged) {
  // nth picks one call among those of the same name, so openat #1 and openat #2 are separate
  // steps. The same function can fail in two ways: open with EACCES passes through as a POSIX
  // error, while ELOOP, the error for a link that may not be followed, becomes the message about a
  // real folder. When a check of the staging file itself fails, as in fstat #2 and fstatat #3, the
  // file counts as changed and EIO is not reported.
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
    // Written anew each round, so that a target published by mistake in one round cannot make the
    // next one fail as well.
    put(target, "old");
    // The call counts belong to the instance; a shared one would carry them over and nth would hit
    // a different step.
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

  // EINTR is the one write error here that must not end the export: the call is repeated and the
  // full 3 MiB still arrive.
  test::FaultyFileSystem interrupted;
  interrupted.failAt("write", EINTR);
  SecureExport::write(bytesOf(payload), target, nullptr, nullptr, interrupted);
  EXPECT_EQ(contents(target), payload) << "an interrupted write is resumed";
}

TEST_F(SecureExportTest, ModelessVolumeStillExports) {
  // A file system without Unix modes refuses the change with EPERM.
  test::FaultyFileSystem faulty;
  // EPERM is tolerated from fchmod, whereas EIO from the same call aborts the export in the fault
  // table above.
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
         // The planted file gets mode 0600 like the real one, so its mode gives no hint of the
         // swap and the export has to notice it by other means.
         fs::permissions(staging, fs::perms::owner_read | fs::perms::owner_write);
       },
       changed},
      {"staging mode widened", [](const fs::path& staging) { ::chmod(staging.c_str(), 0644); },
       changed},
      {"link planted at the destination",
       [&](const fs::path&) {
         // The link dangles on purpose: "victim" does not exist, so a write through the link would
         // create it, and the check after the export looks for exactly that.
         fs::remove(target);
         fs::create_symlink(dir / "elsewhere" / "victim", target);
       },
       notRegular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // remove deletes a link itself, while put would follow one left by an earlier case and create
    // the victim on its own.
    fs::remove(target);
    put(target, "old");
    try {
      SecureExport::write(bytesOf("new"), target, nullptr,
                          [&](SecureExport::Stage stage, const fs::path& staging) {
                            // The change is made at the last moment the observer offers, when the
                            // content is complete and only the final checks and the rename remain.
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
  // Between staging and publishing, the chosen folder is renamed and a link to bait takes over its
  // old path. The export still succeeds, but it must stay with the folder it began in rather than
  // look the path up again.
  SecureExport::write(bytesOf("secret"), parent / "out", nullptr,
                      [&](SecureExport::Stage stage, const fs::path&) {
                        if (stage != SecureExport::Stage::readyToPublish)
                          return;
                        fs::rename(parent, moved);
                        fs::create_directory_symlink(bait, parent);
                      });
  // A rename by path would have followed the link and put the secret into bait.
  EXPECT_TRUE(fs::is_empty(bait));
  EXPECT_EQ(contents(moved / "out"), "secret");
  EXPECT_TRUE(leftovers(moved).empty());
}

TEST_F(SecureExportTest, VetoIsRethrownUnchangedAndNothingIsPublished) {
  put(target, "old");
  try {
    // The third argument is a callback that can stop the export by throwing. Its domain, code and
    // text must come out as thrown, so that the caller can recognise its own error.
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

// Comparing digests keeps a mismatch readable: 32 bytes are printed instead of 16 MiB.
std::string digestOf(std::span<const std::uint8_t> data) {
  const auto digest = sha256(data);
  return std::string(digest.begin(), digest.end());
}

// A kill at any moment of an export leaves the old file or the whole new one: before
// anything is staged, while the staging file is written or synced, and after the end.
TEST_F(SecureExportTest, KilledExportLeavesTheOldOrTheWholeNewFile) {
  const std::vector<std::uint8_t> old = bytesOf("the old content");
  std::vector<std::uint8_t> fresh(16u << 20);
  std::mt19937 random(21);
  // One random byte in every 4096 marks the data along its whole length, so a file with missing
  // parts gets another digest. The fixed seed gives the same data on each run.
  for (std::size_t i = 0; i < fresh.size(); i += 4096)
    fresh[i] = static_cast<std::uint8_t>(random());
  const std::string oldDigest = digestOf(old);
  const std::string freshDigest = digestOf(fresh);
  // The export is under way once something is staged, or the target itself changed
  // (as it would if the export wrote into it in place).
  const auto underWay = [&] {
    // On an error file_size returns the largest uintmax_t value, which differs from the 15 bytes
    // of the old content, so a missing target also counts as under way.
    std::error_code error;
    if (fs::file_size(target, error) != old.size())
      return true;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().filename().string().starts_with(".zindle-export-tmp-"))
        return true;
    return false;
  };

  enum class Kill { atOnce, whileStaged, never };
  for (const Kill when : {Kill::atOnce, Kill::whileStaged, Kill::never}) {
    SCOPED_TRACE(static_cast<int>(when));
    // Restores the old content before the fork, so the child starts from a known target in every
    // round.
    SecureExport::write(old, target);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit so that it neither runs the remaining tests nor flushes
    // output buffers copied from the parent.
    if (child == 0) {
      try {
        SecureExport::write(fresh, target);
      } catch (...) {
        // Exit status 2 makes the parent's status assertion fail, so an export that threw is not
        // mistaken for a finished one.
        _exit(2);
      }
      _exit(0);
    }
    int status = 0;
    bool ended = false;
    // Polls every 100 microseconds until something is staged. waitpid with WNOHANG returns 0 while
    // the child runs and its pid once it has ended, which stops the loop if the export was too
    // quick to be caught.
    if (when == Kill::whileStaged) {
      while (!underWay() && !ended) {
        ended = waitpid(child, &status, WNOHANG) == child;
        usleep(100);
      }
    }
    // Once ended is set the child has been reaped and its pid may belong to another process, so it
    // must be neither signalled nor waited for again.
    if (when != Kill::never && !ended)
      kill(child, SIGKILL);
    if (!ended) {
      ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    // A child meant to be killed may still finish first, so a clean exit is accepted too; the
    // digest check below allows either content for that reason.
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));

    std::ifstream in(target, std::ios::binary);
    const std::vector<std::uint8_t> found{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    const std::string digest = digestOf(found);
    if (when == Kill::never) {
      EXPECT_EQ(digest, freshDigest);
    } else {
      EXPECT_TRUE(digest == oldDigest || digest == freshDigest);
    }
    // A killed export may leave its staging folder but nothing under another name. The folder is
    // removed here because underWay would otherwise be true at once in the next round.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename();
      if (name == "export.bin")
        continue;
      EXPECT_TRUE(name.starts_with(".zindle-export-tmp-")) << name;
      fs::remove_all(entry.path());
    }
  }
}

// Writes that record their staging folders in a storage folder.
class RecordedExportTest : public SecureExportTest {
protected:
  // Only the storage folder is made here; the records folder inside it is left for the export to
  // create.
  RecordedExportTest() { fs::create_directory(dir / "storage"); }

  // A records folder that does not exist yet gives an empty set, so tests can call this before the
  // first export.
  std::set<std::string> recorded() const {
    std::set<std::string> names;
    if (fs::exists(records))
      for (const auto& entry : fs::directory_iterator(records))
        names.insert(entry.path().filename());
    return names;
  }

  fs::path records = dir / "storage" / "export-staging";
};

TEST_F(RecordedExportTest, RecordNamesTheStagingFolderOnlyWhileItExists) {
  bool seen = false;
  SecureExport::write(
      bytesOf("new"), target, nullptr,
      [&](SecureExport::Stage stage, const fs::path& staging) {
        if (stage != SecureExport::Stage::created)
          return;
        const std::string folder = staging.parent_path().filename();
        ASSERT_TRUE(folder.starts_with(".zindle-export-tmp-")) << folder;
        const std::string uuid = folder.substr(std::string_view(".zindle-export-tmp-").size());
        // One UUID ties three names together: the staging folder, the file inside it and the
        // record, whose file name is the bare UUID.
        EXPECT_EQ(staging.filename(), ".zindle-export-" + uuid);
        EXPECT_EQ(recorded(), std::set<std::string>{uuid});
        // A record holds the path of the folder that contains the staging folder, ended by a NUL
        // byte. The end mark lets a complete record be told from one cut short.
        EXPECT_EQ(contents(records / uuid), dir.path().native() + '\0');
        EXPECT_EQ(modeOf(records), 0700u);
        EXPECT_EQ(modeOf(records / uuid), 0600u);
        // An ASSERT that fails above leaves only this lambda and not the test, so the flag also
        // shows that the observer ran to its end.
        seen = true;
      },
      FileSystem::system(), records);
  EXPECT_TRUE(seen);
  EXPECT_EQ(contents(target), "new");
  EXPECT_TRUE(recorded().empty());

  try {
    // A vetoed export has to take back its record together with its staging folder, just as a
    // successful one does.
    SecureExport::write(
        bytesOf("newer"), target, [] { throw Failure("Tindlebox", 7, "veto"); }, nullptr,
        FileSystem::system(), records);
    ADD_FAILURE() << "published";
  } catch (const Failure&) {
  }
  EXPECT_EQ(contents(target), "new");
  EXPECT_TRUE(leftovers(dir.path()).empty());
  EXPECT_TRUE(recorded().empty());
}

TEST_F(RecordedExportTest, NothingIsStagedUntilTheRecordIsOnTheDisk) {
  // Each case starts without the record folder: it is made, the storage folder
  // flushed, the record written and flushed, the record folder flushed.
  const struct {
    const char* call;
    int nth;
    int err;
  } faults[] = {
      {"mkdir", 1, EACCES}, {"fsync", 1, EIO}, {"open", 3, EMFILE}, {"openat", 1, EDQUOT},
      {"write", 1, ENOSPC}, {"fsync", 2, EIO}, {"fsync", 3, EIO},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(std::string(fault.call) + " #" + std::to_string(fault.nth));
    // The numbers in the table count from a first export. With the folder left from the previous
    // round, mkdir and the storage flush might not happen as counted, and fsync #2 could mean
    // another flush.
    fs::remove_all(records);
    put(target, "old");
    test::FaultyFileSystem faulty;
    faulty.failAt(fault.call, fault.err, fault.nth);
    bool staged = false;
    try {
      // The observer runs for the first time when the staging file exists, so the flag stays false
      // only if the export stopped before that.
      SecureExport::write(
          bytesOf("new"), target, nullptr,
          [&](SecureExport::Stage, const fs::path&) { staged = true; }, faulty, records);
      ADD_FAILURE() << "published";
    } catch (const Failure& error) {
      EXPECT_EQ(error.domain(), kPosixErrorDomain);
      EXPECT_EQ(error.code(), fault.err);
    }
    EXPECT_FALSE(staged);
    EXPECT_EQ(contents(target), "old");
    EXPECT_TRUE(leftovers(dir.path()).empty());
    // Holds for the late faults too: when fsync #2 or #3 fails the record file already exists and
    // has to be withdrawn.
    EXPECT_TRUE(recorded().empty());
  }
}

TEST_F(RecordedExportTest, StartAfterAKillRemovesOnlyWhatTheRecordsName) {
  put(target, "old");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Killed with every plain byte on the disk, right before the rename.
    try {
      SecureExport::write(
          bytesOf("plain secret"), target, nullptr,
          [](SecureExport::Stage stage, const fs::path&) {
            // SIGKILL cannot be caught, so no destructor or handler of the export gets to clean
            // up.
            if (stage == SecureExport::Stage::readyToPublish)
              raise(SIGKILL);
          },
          FileSystem::system(), records);
    } catch (...) {
    }
    // Reached only when the signal was not raised; the parent then sees a normal exit and its
    // assertion on SIGKILL fails.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // One folder is expected, and the UUID cut from its name leads to both the file inside it and
  // its record.
  const std::vector<std::string> staged = leftovers(dir.path());
  ASSERT_EQ(staged.size(), 1u);
  const fs::path killed = dir / staged[0];
  const std::string uuid = staged[0].substr(std::string_view(".zindle-export-tmp-").size());
  ASSERT_EQ(contents(killed / (".zindle-export-" + uuid)), "plain secret");
  ASSERT_EQ(recorded(), std::set<std::string>{uuid});

  auto record = [&](const std::string& uuid, const std::string& text) {
    std::ofstream(records / uuid, std::ios::binary) << text;
  };
  auto stagingOf = [&](const fs::path& parent, const std::string& uuid) {
    return parent / (".zindle-export-tmp-" + uuid);
  };
  const std::string parentRecord = dir.path().native() + '\0';

  // Not recorded: someone else's, or another storage folder's.
  const std::string other = makeUuid();
  fs::create_directory(stagingOf(dir.path(), other));
  put(stagingOf(dir.path(), other) / (".zindle-export-" + other), "other");
  // Recorded, but its name is now a link to a folder holding the staging name.
  const std::string linked = makeUuid();
  record(linked, parentRecord);
  fs::create_directory(dir / "elsewhere");
  put(dir / "elsewhere" / (".zindle-export-" + linked), "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", stagingOf(dir.path(), linked));
  // Recorded, and something else was put in its folder since.
  const std::string shared = makeUuid();
  record(shared, parentRecord);
  fs::create_directory(stagingOf(dir.path(), shared));
  put(stagingOf(dir.path(), shared) / (".zindle-export-" + shared), "secret");
  // This extra file keeps the folder from being empty, so the sweep may remove the staged secret
  // but not the folder.
  put(stagingOf(dir.path(), shared) / "added", "added");
  // Recorded in a folder that cannot be reached now.
  const std::string unreachable = makeUuid();
  record(unreachable, (dir / "unmounted").native() + '\0');
  // Recorded, its folder already gone; a record cut short; a file that is no record.
  const std::string gone = makeUuid();
  record(gone, parentRecord);
  const std::string cutShort = makeUuid();
  // Five bytes of the path without the closing NUL, as an interrupted write might leave them; they
  // must not be taken for a folder to clean in.
  record(cutShort, dir.path().native().substr(0, 5));
  put(records / "notes", "kept");

  // Runs once over all the prepared situations, so that each must be handled without stopping the
  // others.
  SecureExport::sweepStaging(records);

  // symlink_status does not follow links, so even a dangling link left at this path would count as
  // still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(killed)));
  EXPECT_EQ(contents(target), "old");
  EXPECT_EQ(contents(stagingOf(dir.path(), other) / (".zindle-export-" + other)), "other");
  EXPECT_TRUE(fs::is_symlink(stagingOf(dir.path(), linked)));
  EXPECT_EQ(contents(dir / "elsewhere" / (".zindle-export-" + linked)), "elsewhere");
  EXPECT_FALSE(fs::exists(stagingOf(dir.path(), shared) / (".zindle-export-" + shared)));
  EXPECT_EQ(contents(stagingOf(dir.path(), shared) / "added"), "added");
  // The unreachable folder keeps its record, so a later sweep can try again. "notes" stays because
  // it is no record. The other records go, including those of the linked and the shared folder,
  // although something remains at both paths.
  EXPECT_EQ(recorded(), (std::set<std::string>{unreachable, "notes"}));
}

} // namespace
} // namespace zindle::secure_export_test
