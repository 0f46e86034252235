// The file work of the legacy import: every fault of its writes undone, a process
// killed in the middle of one, files that change or grow while they are read.
#include "storage/legacy_import.h"

#include "base/uuid.h"
#include "support/fake_keychain.h"
#include "support/legacy_folder.h"
#include "support/store_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace zindle::legacy_import_test {
namespace {

namespace fs = std::filesystem;
using test::LegacyFolder;

constexpr const char* kLeftover = "3C2B1A09-8F7E-4D6C-9B5A-4F3E2D1C0B9A";

// A memo, a file shared by two cards, another file: every kind of write, few calls.
LegacyFolder smallFolder() {
  LegacyFolder folder;
  const std::string shared = makeUuid(), single = makeUuid();
  auto file = [](const std::string& id, const std::string& fileID) {
    return Json{
        {"id", id}, {"type", "file"}, {"title", id}, {"value", "a.bin"}, {"fileID", fileID}};
  };
  folder.document = {
      {"privateContent",
       {{"items",
         Json::array({{{"id", "memo"}, {"type", "text"}, {"title", "메모"}, {"value", "✍️"}},
                      file("one", shared),
                      file("two", shared),
                      file("three", single)})},
        {"settings", {{"theme", "pink"}}}}}};
  folder.attachments[shared] = Bytes(70'000, 1);
  folder.attachments[single] = Bytes(3, 2);
  return folder;
}

// `count` file cards, each with an attachment of its own.
LegacyFolder manyFiles(int count) {
  LegacyFolder folder = test::numberedLegacyFolder(0);
  Json& items = folder.document["privateContent"]["items"];
  for (int i = 0; i < count; ++i) {
    const std::string fileID = makeUuid();
    items.push_back({{"id", "file-" + std::to_string(i)},
                     {"type", "file"},
                     {"title", "파일 " + std::to_string(i)},
                     {"value", "f.bin"},
                     {"fileID", fileID}});
    folder.attachments[fileID] = Bytes(4'096 + i, static_cast<std::uint8_t>(i));
  }
  return folder;
}

// A current store that lists a leftover for cleanup, an older folder beside it, and
// the release key of that folder in a keychain.
struct ImportSetup {
  explicit ImportSetup(const LegacyFolder& fixture) : fixture(fixture) {
    Json current = Vault::defaultState();
    current["retiredAttachmentIDs"] = Json::array({kLeftover});
    harness.vault().write(asBytes("left over"), std::string(kLeftover) + ".file");
    harness.open(current);
    keychain.put(kReleaseKeyService, kVaultKeyAccount, legacyKey.span());
    test::writeLegacyFolder(legacy, fixture, legacyKey);
  }

  CardStore& store() { return harness.store(); }
  fs::path storage() { return harness.vault().directory(); }
  // The storage folder, state.vault as the document it holds.
  std::map<std::string, std::string> snapshot() {
    auto files = test::folderSnapshot(storage());
    files["state.vault"] = toJsonText(harness.vault().loadState());
    return files;
  }

  LegacyFolder fixture;
  test::StoreHarness harness;
  test::TempDir temp;
  fs::path legacy = temp / "old";
  SecretBytes legacyKey = randomKey();
  test::FakeKeychain keychain;
};

void expectImported(const ImportSetup& setup, Vault& vault) {
  EXPECT_EQ(vault.loadState()["privateContent"], setup.fixture.document["privateContent"]);
  for (const auto& [fileID, content] : setup.fixture.attachments)
    EXPECT_EQ(vault.read(fileID + ".file"), content) << fileID;
}

TEST(LegacyImport, AFaultAtAnyCallOfTheWritesLeavesStoreAndFolderAsTheyWere) {
  const LegacyFolder fixture = smallFolder();
  const char* calls[] = {"open",  "write",  "read",  "fsync",    "close",
                         "fstat", "rename", "lstat", "realpath", "unlink"};
  const std::map<std::string, int> errors = {{"open", EMFILE},
                                             {"write", ENOSPC},
                                             {"rename", EXDEV},
                                             {"lstat", EACCES},
                                             {"realpath", ENOENT}};

  // How often the writes make each call when nothing fails.
  std::map<std::string, int> counts;
  {
    ImportSetup setup(fixture);
    LegacyImporter importer(setup.store(), setup.keychain);
    importer.read(setup.legacy);
    auto& faulty = setup.harness.fileSystem();
    std::map<std::string, int> before;
    for (const char* call : calls)
      before[call] = faulty.calls(call);
    importer.write();
    for (const char* call : calls)
      counts[call] = faulty.calls(call) - before[call];
    ASSERT_GT(counts["rename"], 0);
  }

  int undone = 0;
  for (const char* call : calls) {
    for (int nth = 1; nth <= counts[call]; ++nth) {
      SCOPED_TRACE(std::string(call) + " #" + std::to_string(nth));
      ImportSetup setup(fixture);
      LegacyImporter importer(setup.store(), setup.keychain);
      importer.read(setup.legacy);
      const auto before = setup.snapshot();
      const Json original = setup.store().state();
      auto& faulty = setup.harness.fileSystem();
      faulty.failAt(call, errors.contains(call) ? errors.at(call) : EIO, nth);
      try {
        const LegacyImporter::Outcome outcome = importer.write();
        // Only what does not undo a write may pass: the synchronization of the
        // folder after the final save (the save stands), or closing a file that
        // was only read.
        faulty.clear();
        expectImported(setup, setup.harness.vault());
      } catch (const Failure&) {
        ++undone;
        faulty.clear();
        EXPECT_EQ(setup.snapshot(), before);
        EXPECT_EQ(setup.store().state(), original);
      }
    }
  }
  EXPECT_GT(undone, 10);
}

// Nesting is checked as the document is read, before anything is written: a
// document at the bound imports whole, one past it or far past it is refused with
// the format text and leaves the storage folder as it was.
TEST(LegacyImport, NestingIsCheckedBeforeAnythingIsWritten) {
  // The document itself and privateContent are two levels; `extra` holds the rest.
  const auto nestedText = [](std::size_t depth) {
    const Json memo = {{"id", "memo"}, {"type", "text"}, {"title", "메모"}, {"value", "값"}};
    return "{\"privateContent\":{\"items\":[" + toJsonText(memo) +
           "],\"extra\":" + std::string(depth - 2, '[') + std::string(depth - 2, ']') + "}}";
  };
  const struct {
    std::size_t depth;
    bool imported;
  } cases[] = {{kMaxJsonDepth, true}, {kMaxJsonDepth + 1, false}, {300'000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    ImportSetup setup(test::numberedLegacyFolder(0));
    test::writeSealedFile(setup.legacy / "state.vault", setup.legacyKey,
                          asBytes(nestedText(c.depth)));
    const auto before = setup.snapshot();
    LegacyImporter importer(setup.store(), setup.keychain);
    if (!c.imported) {
      test::expectUserFailure([&] { importer.read(setup.legacy); },
                              "이전 저장 형식을 확인할 수 없어요.");
      EXPECT_EQ(setup.snapshot(), before);
      continue;
    }
    importer.read(setup.legacy);
    const LegacyImporter::Outcome outcome = importer.write();
    EXPECT_TRUE(jsonNestedDeeperThan(outcome.document, kMaxJsonDepth - 1));
    EXPECT_EQ(setup.harness.vault().loadState()["privateContent"]["items"][0]["value"], "값");
  }
}

TEST(LegacyImport, AnUnsyncedFinalSaveStandsAndIsReported) {
  ImportSetup setup(smallFolder());
  LegacyImporter importer(setup.store(), setup.keychain);
  importer.read(setup.legacy);
  // Each write syncs its file and then the folder: the last call is the final save's.
  const int writes = static_cast<int>(setup.fixture.attachments.size()) + 2;
  setup.harness.fileSystem().failAt("fsync", EIO, 2 * writes);
  const LegacyImporter::Outcome outcome = importer.write();
  setup.harness.fileSystem().clear();
  ASSERT_TRUE(outcome.unsynced);
  EXPECT_EQ(outcome.unsynced->description(), "Input/output error");
  EXPECT_EQ(outcome.document["privateContent"], setup.fixture.document["privateContent"]);
  expectImported(setup, setup.harness.vault());
}

TEST(LegacyImport, AFileThatChangesAfterItWasCheckedFailsTheWritesAndIsUndone) {
  ImportSetup setup(smallFolder());
  LegacyImporter importer(setup.store(), setup.keychain);
  importer.read(setup.legacy);
  const auto before = setup.snapshot();
  // The last attachment written goes after the check, the others were written.
  const std::string last = setup.fixture.document["privateContent"]["items"][3]["fileID"];
  fs::remove(setup.legacy / (last + ".file"));
  try {
    importer.write();
    ADD_FAILURE() << "imported without an attachment";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.description(), "카드의 첨부파일이 이전 저장소에 없어요.");
  }
  EXPECT_EQ(setup.snapshot(), before);
  EXPECT_EQ(importer.document()["privateContent"], setup.fixture.document["privateContent"])
      << "still held, and wiped when the importer goes";
}

// Reports a regular file as 100 bytes long, whatever it holds, and counts the
// bytes read: a file that grows after it was measured.
class GrowingFiles : public FileSystem {
public:
  int fstat(int fd, struct stat* info) override {
    const int result = FileSystem::fstat(fd, info);
    if (result == 0 && S_ISREG(info->st_mode))
      info->st_size = 100;
    return result;
  }
  ssize_t read(int fd, void* data, size_t size) override {
    const ssize_t n = FileSystem::read(fd, data, size);
    if (n > 0)
      bytesRead += static_cast<std::size_t>(n);
    return n;
  }
  std::size_t bytesRead = 0;
};

TEST(LegacyImport, AFileThatGrewPastItsLimitIsNotReadToItsEnd) {
  test::TempDir temp;
  GrowingFiles files;
  Vault vault(temp / "Tindlebox", randomKey(), files);
  CardStore store(vault, Vault::defaultState());
  test::FakeKeychain keychain;
  keychain.put(kReleaseKeyService, kVaultKeyAccount, randomKey().span());
  fs::create_directory(temp / "old");
  std::ofstream(temp / "old" / "state.vault").put('x');
  fs::resize_file(temp / "old" / "state.vault", 3 * kMaxLegacyStateBytes);

  LegacyImporter importer(store, keychain);
  test::expectUserFailure([&] { importer.read(temp / "old"); }, "파일 크기 오류");
  EXPECT_EQ(files.bytesRead, kMaxLegacyStateBytes + 1);
}

// The real file system without fsync: a killed process leaves what it wrote in the
// page cache, so only power loss needs the synchronization this spares.
class UnsyncedFiles : public FileSystem {
public:
  int fsync(int) override { return 0; }
};

// Imports `legacy` into the store in `storage`, as a process of its own would;
// `writing` is told when the reading is done and the writes begin.
LegacyImporter::Outcome importInto(const fs::path& storage, const SecretBytes& storageKey,
                                   test::FakeKeychain& keychain, const fs::path& legacy,
                                   const std::function<void()>& writing = nullptr) {
  static UnsyncedFiles files;
  Vault vault(storage, storageKey.clone(), files);
  CardStore store(vault, vault.loadState());
  LegacyImporter importer(store, keychain);
  importer.read(legacy);
  if (writing)
    writing();
  return importer.write();
}

TEST(LegacyImport, AProcessKilledMidwayLeavesAWholeDocumentAndEveryFileListed) {
  const LegacyFolder fixture = manyFiles(200);
  std::mt19937 random(std::random_device{}());

  // How long the writes take here, to spread the kills over them: a kill while the
  // folders are only read leaves nothing to check.
  double seconds = 0;
  {
    ImportSetup setup(fixture);
    std::chrono::steady_clock::time_point start;
    importInto(setup.storage(), setup.harness.vault().storageKey(), setup.keychain, setup.legacy,
               [&] { start = std::chrono::steady_clock::now(); });
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ImportSetup setup(fixture);
    const Json original = setup.store().state();
    const SecretBytes& storageKey = setup.harness.vault().storageKey();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      importInto(setup.storage(), storageKey, setup.keychain, setup.legacy,
                 [&] { (void)!::write(ready[1], "x", 1); });
      _exit(0);
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    close(ready[0]);
    std::uniform_real_distribution<double> at(0, seconds);
    usleep(static_cast<useconds_t>(at(random) * 1e6));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    Vault vault(setup.storage(), storageKey.clone());
    const Json found = vault.loadState();
    if (found["privateContent"] == fixture.document["privateContent"]) {
      expectImported(setup, vault);
      continue;
    }
    // The old document, maybe with the files to come listed: every file written so
    // far is on the list, so the cleanup finds it.
    Json withoutList = found, originalWithoutList = original;
    withoutList.erase("retiredAttachmentIDs");
    originalWithoutList.erase("retiredAttachmentIDs");
    EXPECT_EQ(withoutList, originalWithoutList);
    const std::vector<std::string> listed =
        stringArrayMember(found, "retiredAttachmentIDs").value_or(std::vector<std::string>{});
    for (const auto& [name, content] : test::folderSnapshot(setup.storage())) {
      if (!name.ends_with(".file"))
        continue;
      const std::string fileID = name.substr(0, name.size() - 5);
      EXPECT_NE(std::find(listed.begin(), listed.end(), fileID), listed.end()) << name;
    }

    // The next import replaces what the killed one left.
    const LegacyImporter::Outcome outcome =
        importInto(setup.storage(), storageKey, setup.keychain, setup.legacy);
    expectImported(setup, vault);
    EXPECT_EQ(outcome.document["retiredAttachmentIDs"], Json::array({kLeftover}));
  }
}

} // namespace
} // namespace zindle::legacy_import_test
