/*
 * Checks how AttachmentSource turns a file location into a bookmark, a JSON record held as bytes,
 * and resolves it back to a canonical path with a stale flag. The tests bookmark a real file in a
 * temporary folder, change the file or the record, and then resolve. Two kinds of failure are kept
 * apart: a location or record that cannot be used gives the AttachmentSource error, while a
 * failing system call comes through with its own errno. FaultyFileSystem injects such failures and
 * counts the calls made.
 */
#include "storage/attachment_source.h"

#include "base/json.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace zindle::attachment_source_test {
namespace {

namespace fs = std::filesystem;
using test::FaultyFileSystem;
using test::TempDir;

// Truncating an existing file keeps its inode, so a second call on the same path rewrites the file
// in place rather than replacing it.
void writeFile(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

void setModified(const fs::path& path, const struct timespec& when) {
  // utimensat expects the access time first and the modification time second; both get the same
  // value.
  const struct timespec times[2] = {when, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct timespec modified(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  // st_mtim carries nanoseconds, so a copy can be given exactly the time of the file it replaces.
  return info.st_mtim;
}

// Runs the action and expects a Failure with this domain, code and text. Another type of exception
// is not caught here and fails the calling test.
void expectInvalidSource(const std::function<void()>& action, const std::string& what) {
  try {
    action();
    ADD_FAILURE() << what << ": expected the AttachmentSource error";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.domain(), "AttachmentSource") << what;
    EXPECT_EQ(failure.code(), 1) << what;
    EXPECT_EQ(failure.description(),
              "원본 파일 위치를 확인할 수 없어요. 원본 파일을 다시 선택해 주세요.")
        << what;
  }
}

TEST(AttachmentSource, ResolvesTheCanonicalPathOfTheSameFile) {
  TempDir temp;
  fs::create_directories(temp / "docs");
  const fs::path file = temp / "docs" / "보고서 v2.pdf";
  writeFile(file, "report");
  fs::create_symlink(temp / "docs", temp / "shortcut");

  // The direct path, one through a symbolic link and one with ".." must all lead to the same
  // canonical path. The expected value goes through fs::canonical too, as the temporary folder may
  // itself lie behind a link.
  for (const fs::path& given : {file, temp / "shortcut" / "보고서 v2.pdf",
                                temp / "docs" / ".." / "docs" / "보고서 v2.pdf"}) {
    const Bytes bookmark = AttachmentSource::bookmark(given);
    const AttachmentSource::Resolved resolved = AttachmentSource::resolve(bookmark);
    EXPECT_EQ(resolved.url, fs::canonical(file)) << given;
    EXPECT_FALSE(resolved.stale) << given;
  }

  // File names on Linux need not be UTF-8.
  const fs::path odd = temp / "docs" / "\xff\xfe.bin";
  // These bytes are not valid UTF-8 and could not stand in a JSON string as they are. The record
  // holds its path in Base64, so the name comes back byte for byte.
  writeFile(odd, "bytes");
  EXPECT_EQ(AttachmentSource::resolve(AttachmentSource::bookmark(odd)).url, fs::canonical(odd));
}

TEST(AttachmentSource, AReplacedOrChangedFileIsStaleAndAMissingOneFails) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& file)> change;
    std::optional<bool> stale; // nothing: the AttachmentSource error
  } cases[] = {
      {"untouched", [](const fs::path&) {}, false},
      {"replaced by a copy with the same size and time",
       [](const fs::path& file) {
         // Size and time end up equal to the old ones, so only the identity of the file can give
         // the replacement away. The copy is made while the old file still exists, so the two
         // cannot share an inode number.
         const struct timespec when = modified(file);
         writeFile(fs::path(file) += ".new", "original");
         setModified(fs::path(file) += ".new", when);
         fs::rename(fs::path(file) += ".new", file);
       },
       true},
      {"rewritten in place", [](const fs::path& file) { writeFile(file, "longer content"); }, true},
      {"touched",
       [](const fs::path& file) {
         // Inode, size and content stay the same here; a modification time 60 seconds earlier must
         // be enough to make the bookmark stale.
         struct timespec when = modified(file);
         when.tv_sec -= 60;
         setModified(file, when);
       },
       true},
      {"moved", [](const fs::path& file) { fs::rename(file, file.parent_path() / "moved"); }, {}},
      {"removed", [](const fs::path& file) { fs::remove(file); }, {}},
      {"folder removed", [](const fs::path& file) { fs::remove_all(file.parent_path()); }, {}},
      {"folder replaced by a file",
       [](const fs::path& file) {
         // With a plain file in the folder's place the lookup fails with ENOTDIR rather than
         // ENOENT, and this must count as a missing source as well.
         fs::remove_all(file.parent_path());
         writeFile(file.parent_path(), "not a folder");
       },
       {}},
  };
  for (const auto& c : cases) {
    TempDir temp;
    fs::create_directories(temp / "folder");
    const fs::path file = temp / "folder" / "source.txt";
    writeFile(file, "original");
    const Bytes bookmark = AttachmentSource::bookmark(file);
    c.change(file);
    if (!c.stale) {
      expectInvalidSource([&] { AttachmentSource::resolve(bookmark); }, c.what);
      continue;
    }
    const AttachmentSource::Resolved resolved = AttachmentSource::resolve(bookmark);
    // A stale bookmark still resolves to the path; staleness is reported beside the result, not as
    // an error.
    EXPECT_EQ(resolved.url, fs::canonical(file)) << c.what;
    EXPECT_EQ(resolved.stale, *c.stale) << c.what;
  }
}

TEST(AttachmentSource, BadLocationsAndRecords) {
  TempDir temp;
  const fs::path file = temp / "source.txt";
  writeFile(file, "original");
  for (const fs::path& relative : {fs::path(), fs::path("source.txt"), fs::path("./source.txt")})
    expectInvalidSource([&] { AttachmentSource::bookmark(relative); }, relative);

  // Each damaged record that goes through changed() is this valid one with a single key altered,
  // so it can fail for that reason only.
  const Bytes made = AttachmentSource::bookmark(file);
  const Json record = parseJson(std::string(made.begin(), made.end()));
  auto changed = [&](const char* key, const Json& value) {
    Json copy = record;
    // Null removes the key, any other value replaces it. The casts to void give both branches one
    // type, since erase returns a count and the assignment a reference.
    value.is_null() ? (void)copy.erase(key) : (void)(copy[key] = value);
    const std::string text = copy.dump();
    return Bytes(text.begin(), text.end());
  };
  struct Case {
    const char* what;
    Bytes bytes;
  } damaged[] = {
      {"empty", {}},
      {"not JSON", {'n', 'o'}},
      {"a list", {'[', ']'}},
      {"a later version", changed("version", 2)},
      {"no version", changed("version", nullptr)},
      {"a relative path", changed("path", "c291cmNlLnR4dA==")},
      {"a path that is not Base64", changed("path", "/tmp/source.txt")},
      {"a negative inode", changed("inode", -1)},
      {"a size that is text", changed("size", "8")},
  };
  FaultyFileSystem files;
  for (const auto& c : damaged)
    expectInvalidSource([&] { AttachmentSource::resolve(c.bytes, files); }, c.what);
  EXPECT_EQ(files.calls("stat"), 0) << "nothing is asked of the file system";
  // Keys a later version may add do not get in the way.
  EXPECT_FALSE(AttachmentSource::resolve(changed("volume", "x")).stale);
}

TEST(AttachmentSource, SystemFailuresPassThrough) {
  TempDir temp;
  const fs::path file = temp / "source.txt";
  writeFile(file, "original");
  FaultyFileSystem files;

  // A null call means that no fault is injected and the error is the real one. In the resolve case
  // the bookmark is made with the default file system, so the fault meets resolve alone. EACCES
  // there must not be taken for a missing file, which would give the AttachmentSource error.
  struct Case {
    const char* call;
    int err;
    std::function<void()> action;
  } cases[] = {
      {"realpath", EACCES, [&] { AttachmentSource::bookmark(file, files); }},
      {"stat", EIO, [&] { AttachmentSource::bookmark(file, files); }},
      {"stat", EACCES, [&] { AttachmentSource::resolve(AttachmentSource::bookmark(file), files); }},
      {nullptr, ENOENT, [&] { AttachmentSource::bookmark(temp / "missing.txt", files); }},
  };
  for (const auto& c : cases) {
    if (c.call)
      files.failAt(c.call, c.err);
    try {
      c.action();
      ADD_FAILURE() << c.err;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.domain(), kPosixErrorDomain) << c.err;
      EXPECT_EQ(failure.code(), c.err);
    }
    // The cases share one file system, so a fault left set could fail the next case at the wrong
    // call.
    files.clear();
  }
}

} // namespace
} // namespace zindle::attachment_source_test
