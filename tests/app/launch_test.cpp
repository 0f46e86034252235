/*
 * Runs applicationDidFinishLaunching against fake services and real folders, and checks what a
 * launch opens, in which order, and what it leaves alone when it fails. Tests seed a storage
 * folder with writeVault and the keychain with keepKey, start an AppDelegate, then compare its
 * store with the recorded alerts, quit requests, keychain additions and the bytes of the state
 * file. Seeding comes before the launch, and snapshots and counters are taken between the two, so
 * that they measure the launch alone.
 */
#include "app/app_delegate.h"

#include "base/crypto.h"
#include "bridge/panel_controller.h"
#include "support/fake_platform.h"
#include "support/faulty_file_system.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>

namespace zindle::launch_test {
namespace {

namespace fs = std::filesystem;
using test::expectInOrder;

// A missing file gives nullopt and an empty one gives "", so comparing the results from before and
// after also notices a file that was created or removed.
std::optional<std::string> slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The real file system, naming the opens and folder creations it is asked for.
class RecordingFileSystem : public FileSystem {
public:
  explicit RecordingFileSystem(std::vector<std::string>& events) : events_(events) {}
  int open(const std::string& path, int flags, mode_t mode) override {
    // O_PATH opens a file without access to its contents. Giving it a name of its own lets
    // StepsRunInOrder tell the existence check on state.vault from the later read. The event is
    // noted before the call, so a failed open is listed too.
    events_.push_back(std::string((flags & O_PATH) ? "fs.probe " : "fs.open ") +
                      fs::path(path).filename().string());
    return FileSystem::open(path, flags, mode);
  }
  int mkdir(const std::string& path, mode_t mode) override {
    events_.push_back("fs.mkdir " + fs::path(path).filename().string());
    return FileSystem::mkdir(path, mode);
  }

private:
  // The caller's list, which has to outlive this object. StepsRunInOrder gives the same one to the
  // fakes, so file and keychain events form a single sequence.
  std::vector<std::string>& events_;
};

fs::path storageOf(const test::FakePlatform& f) {
  return f.folders.data / kStorageFolderName;
}
fs::path stateFileOf(const test::FakePlatform& f) {
  return storageOf(f) / "state.vault";
}

// A storage folder whose state is `document`, sealed under `key`.
void writeVault(const SecretBytes& key, const Json& document, const fs::path& folder) {
  // The vault gets a clone, so the caller still holds the key and can put it in the keychain, or
  // leave it out. The temporary vault is gone before the launch starts.
  Vault(folder, key.clone()).saveState(document);
}

void keepKey(test::FakePlatform& f, const SecretBytes& key,
             const std::string& service = kReleaseKeyService) {
  // Puts the key in place directly. Tests that expect zero additions afterwards rely on this not
  // counting as one.
  f.keychain.put(service, kVaultKeyAccount, key.span());
}

// One item more than the default state, so a launch that quietly started an empty store would not
// compare equal.
Json oneCard() {
  Json document = Vault::defaultState();
  document["privateContent"]["items"].push_back({{"id", "A"}, {"type", "text"}});
  return document;
}

// Ends in an open parenthesis; each case appends the keychain status and closes it.
const std::string kKeyRefused =
    "저장 키를 읽을 수 없어 기존 데이터를 보호하기 위해 시작을 중단했어요. (";

class LaunchTest : public ::testing::Test {
protected:
  fs::path storage() const { return storageOf(fakes); }
  fs::path stateFile() const { return stateFileOf(fakes); }

  test::FakePlatform fakes;
};

TEST_F(LaunchTest, FirstStartMakesAKeyAndOpensAnEmptyStore) {
  AppDelegate delegate(fakes.platform());
  delegate.applicationDidFinishLaunching();

  EXPECT_TRUE(fakes.alerts.shown.empty());
  EXPECT_EQ(fakes.application.terminateRequests, 0);
  EXPECT_FALSE(delegate.panel().state().loadFailed);
  // Fatal on failure, because the lines below dereference the vault.
  ASSERT_TRUE(delegate.store().vault && delegate.store().cards);
  EXPECT_EQ(delegate.state(), Vault::defaultState());
  const SecretBytes* key = fakes.keychain.find(kReleaseKeyService, kVaultKeyAccount);
  ASSERT_NE(key, nullptr);
  // The key in use must be the one that was stored, or the next start could not open what this one
  // saves.
  EXPECT_TRUE(delegate.store().vault->storageKey() == *key);
  EXPECT_EQ(fs::status(storage()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(stateFile())); // nothing is written until something changes
}

TEST_F(LaunchTest, ReopensAnExistingStoreWithItsKey) {
  const SecretBytes key = randomKey();
  writeVault(key, oneCard(), storage());
  keepKey(fakes, key);

  AppDelegate delegate(fakes.platform());
  delegate.applicationDidFinishLaunching();

  EXPECT_TRUE(fakes.alerts.shown.empty());
  ASSERT_TRUE(delegate.store().cards);
  EXPECT_EQ(delegate.state(), oneCard());
  // A second key would mean the existing one had been passed over.
  EXPECT_EQ(fakes.keychain.adds, 0);
}

// What a killed save left behind is listed for the cleanup once the store has opened.
TEST_F(LaunchTest, LeftoversOfAKilledSaveAreSwept) {
  const SecretBytes key = randomKey();
  writeVault(key, oneCard(), storage());
  keepKey(fakes, key);
  // Named like an attachment, but oneCard refers to no such id. The other name is that of an
  // unfinished write.
  const std::string stray = "9A000000-0000-4000-8000-000000000001.file";
  const std::string temporary = ".write-9A000000-0000-4000-8000-000000000002";
  for (const std::string& name : {stray, temporary})
    std::ofstream(storage() / name) << "x";

  AppDelegate delegate(fakes.platform());
  delegate.applicationDidFinishLaunching();
  EXPECT_FALSE(fs::exists(storage() / temporary));
  Json expected = oneCard();
  // The two leftovers are treated differently: the temporary is deleted during the launch, while
  // the attachment's id, without its ".file" ending, is only listed in the state.
  expected["retiredAttachmentIDs"] = {"9A000000-0000-4000-8000-000000000001"};
  EXPECT_EQ(delegate.state(), expected);
}

TEST_F(LaunchTest, StepsRunInOrder) {
  std::vector<std::string> events;
  fakes.recordInto(events);
  RecordingFileSystem recording(events);
  fakes.fileSystem = &recording;

  AppDelegate delegate(fakes.platform());
  EXPECT_TRUE(events.empty()) << "construction opens nothing";
  delegate.applicationDidFinishLaunching();

  // The order carries the guarantees. The lock is taken before the store is looked at, and the
  // probe comes before the keychain because it decides whether a missing key may be made. The new
  // key is stored before the vault is opened with it.
  expectInOrder(events, {
                            "fs.mkdir Tindlebox",
                            "fs.open zindle.lock",
                            "bundle.identifier",
                            "fs.probe state.vault",
                            "keychain.copyItem local.tindlebox.mac",
                            "keychain.addItem local.tindlebox.mac",
                            "fs.open Tindlebox",
                            "fs.open state.vault",
                        });
  EXPECT_TRUE(delegate.store().cards);
}

struct FailureCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  std::string name;
  // Prepares the folder and keychain; returns the text the alert must show.
  std::function<std::string(test::FakePlatform&)> prepare;
  // Whether the store still holds a vault after the failure. It does when folder and key were
  // accepted and only reading the state failed.
  bool vaultOpened;
};

class LaunchFailureTest : public LaunchTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LaunchFailureTest, ShowsTheErrorQuitsAndLeavesTheVaultAlone) {
  std::vector<std::string> events;
  fakes.recordInto(events);
  const std::string expected = GetParam().prepare(fakes);
  // Taken after the preparation. It is nullopt for a case that writes no vault, and then the file
  // must still be absent after the launch.
  const std::optional<std::string> before = slurp(stateFile());
  const int addsBefore = fakes.keychain.adds;

  AppDelegate delegate(fakes.platform());
  delegate.applicationDidFinishLaunching();

  ASSERT_EQ(fakes.alerts.shown.size(), 1u);
  EXPECT_EQ(fakes.alerts.shown[0].message, "Zindle");
  EXPECT_EQ(fakes.alerts.shown[0].informative, expected);
  EXPECT_EQ(fakes.application.terminateRequests, 1);
  expectInOrder(events, {"alert", "application.terminate"});

  EXPECT_TRUE(delegate.panel().state().loadFailed);
  EXPECT_FALSE(delegate.store().cards);
  EXPECT_EQ(static_cast<bool>(delegate.store().vault), GetParam().vaultOpened);
  // An empty object, not the default state: a failed launch must not look like an empty store.
  EXPECT_EQ(delegate.state(), Json::object());
  // No timer or queued task may be left to run against a store that never loaded.
  EXPECT_EQ(fakes.scheduler.activeTimers(), 0u);
  EXPECT_EQ(fakes.mainQueue.pending(), 0u);

  EXPECT_EQ(slurp(stateFile()), before);
  // Without a vault, making a key is a legitimate step; KeyCannotBeStored depends on that attempt.
  if (before) {
    EXPECT_EQ(fakes.keychain.adds, addsBefore) << "no key is made beside an existing vault";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Launch, LaunchFailureTest,
    ::testing::Values(FailureCase{"KeyMissingBesideAVault",
                                  [](test::FakePlatform& f) {
                                    // The random key is dropped at once, so the vault exists and
                                    // the keychain has nothing for it.
                                    writeVault(randomKey(), oneCard(), storageOf(f));
                                    return kKeyRefused + "-25300)";
                                  },
                                  false},
                      FailureCase{"KeychainLocked",
                                  [](test::FakePlatform& f) {
                                    // No vault is written here, yet the start must refuse: a
                                    // keychain that cannot be read does not show that the key is
                                    // missing.
                                    f.keychain.readStatus = keychain_status::interactionNotAllowed;
                                    return kKeyRefused + "-25308)";
                                  },
                                  false},
                      FailureCase{"KeyCannotBeStored",
                                  [](test::FakePlatform& f) {
                                    // With neither a vault nor a key, the launch is allowed to
                                    // make one, and it is the storing that fails.
                                    f.keychain.addStatus = keychain_status::notAvailable;
                                    return std::string(
                                        "키체인에 저장 키를 생성하지 못했어요. (-25291)");
                                  },
                                  false},
                      FailureCase{"StorageFolderIsALink",
                                  [](test::FakePlatform& f) {
                                    const SecretBytes key = randomKey();
                                    const fs::path real = f.home / "elsewhere";
                                    // The folder behind the link holds a good vault and its key is
                                    // in the keychain, which leaves the link as the only reason to
                                    // refuse.
                                    writeVault(key, oneCard(), real);
                                    // Only the parent is created, because the link itself has to
                                    // take the storage folder's name.
                                    fs::create_directories(storageOf(f).parent_path());
                                    fs::create_directory_symlink(real, storageOf(f));
                                    keepKey(f, key);
                                    return std::string("저장 폴더가 올바르지 않아요.");
                                  },
                                  false},
                      FailureCase{"StateSealedUnderAnotherKey",
                                  [](test::FakePlatform& f) {
                                    const SecretBytes stored = randomKey();
                                    writeVault(randomKey(), oneCard(), storageOf(f));
                                    keepKey(f, stored);
                                    try {
                                      // Opening the same bytes with the same wrong key yields the
                                      // very message the alert should show, so the wording is not
                                      // repeated here.
                                      openCombined(stored, asBytes(*slurp(stateFileOf(f))));
                                    } catch (const std::exception& e) {
                                      return std::string(e.what());
                                    }
                                    // Reached only if the wrong key opened the state. The alert
                                    // will not match this text, so the test fails.
                                    return std::string("<opened>");
                                  },
                                  true},
                      FailureCase{"StateIsNotADocument",
                                  [](test::FakePlatform& f) {
                                    const SecretBytes key = randomKey();
                                    // Sealed under the right key, so decryption succeeds and the
                                    // launch fails on the array where an object is expected.
                                    writeVault(key, Json::array(), storageOf(f));
                                    keepKey(f, key);
                                    return std::string("저장된 정보 형식이 손상되었어요.");
                                  },
                                  true}),
    [](const auto& info) { return info.param.name; });

// When the existence check itself fails, the vault is taken to exist: a missing key
// is then refused instead of replaced.
TEST(LaunchCheck, ACheckThatCannotSeeCountsAsAnExistingVault) {
  struct Case {
    std::string name;
    std::function<void(test::FakePlatform&, test::FaultyFileSystem&)> prepare;
  };
  const std::vector<Case> cases = {
      {"link loop",
       [](test::FakePlatform& f, test::FaultyFileSystem&) {
         fs::create_directories(storageOf(f));
         // The link points to its own name, so following it ends in a loop error and not in "no
         // such file".
         fs::create_symlink("state.vault", stateFileOf(f));
       }},
      // The folder and its lock file are opened first.
      {"input/output error",
       [](test::FakePlatform&, test::FaultyFileSystem& faulty) { faulty.failAt("open", EIO, 3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePlatform fakes;
    test::FaultyFileSystem faulty;
    fakes.fileSystem = &faulty;
    c.prepare(fakes, faulty);

    AppDelegate delegate(fakes.platform());
    delegate.applicationDidFinishLaunching();

    // The keychain is empty, so a launch that took the vault for absent would have added a key
    // here.
    EXPECT_EQ(fakes.keychain.adds, 0);
    ASSERT_EQ(fakes.alerts.shown.size(), 1u);
    EXPECT_EQ(fakes.alerts.shown[0].informative, kKeyRefused + "-25300)");
    EXPECT_EQ(fakes.application.terminateRequests, 1);
  }
}

// A launch that cannot hold the storage folder for itself stops before the storage
// key or anything of the store is read, and leaves the store as it was.
TEST(LaunchLock, WithoutTheFolderToItselfTheLaunchStopsBeforeTheKey) {
  struct Case {
    std::string name;
    // Prepares the second launch; returns the text its alert must show.
    std::function<std::string(test::FakePlatform&, test::FaultyFileSystem&)> prepare;
  };
  // Declared outside the cases because the first one fills it by reference and the loop needs it
  // alive during the second launch.
  std::unique_ptr<AppDelegate> first;
  const std::vector<Case> cases = {
      {"another controller holds it",
       [&](test::FakePlatform& f, test::FaultyFileSystem&) {
         // flock ties a lock to the open file, not to the process, so two controllers in one
         // process conflict as two processes would.
         first = std::make_unique<AppDelegate>(f.platform());
         first->applicationDidFinishLaunching();
         EXPECT_TRUE(first->store().cards);
         return std::string(kAlreadyRunningText);
       }},
      {"the file system cannot lock",
       [](test::FakePlatform&, test::FaultyFileSystem& faulty) {
         // A lock that cannot be had counts as a failure; the launch does not go on without one.
         faulty.failAt("flock", ENOLCK);
         return posixFailure(ENOLCK).description();
       }},
      {"the lock file is a link",
       [](test::FakePlatform& f, test::FaultyFileSystem&) {
         // The target does not exist. The check further down that it still does not shows that
         // nothing was created through the link.
         fs::create_symlink(f.home / "elsewhere.lock", storageOf(f) / kStorageLockName);
         return posixFailure(ELOOP).description();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePlatform fakes;
    test::FaultyFileSystem faulty;
    fakes.fileSystem = &faulty;
    const SecretBytes key = randomKey();
    writeVault(key, oneCard(), storageOf(fakes));
    keepKey(fakes, key);
    // Runs before the snapshot, the event list and the open count, since the first case launches a
    // whole controller of its own on these fakes.
    const std::string expected = c.prepare(fakes, faulty);
    const std::optional<std::string> before = slurp(stateFileOf(fakes));
    std::vector<std::string> events;
    fakes.recordInto(events);
    const int opensBefore = faulty.calls("open");

    AppDelegate second(fakes.platform());
    second.applicationDidFinishLaunching();

    // One alert in total also shows that the first controller, where there is one, started without
    // any.
    ASSERT_EQ(fakes.alerts.shown.size(), 1u);
    EXPECT_EQ(fakes.alerts.shown[0].message, "Zindle");
    EXPECT_EQ(fakes.alerts.shown[0].informative, expected);
    EXPECT_EQ(fakes.application.terminateRequests, 1);
    EXPECT_TRUE(second.panel().state().loadFailed);
    EXPECT_FALSE(second.store().vault);
    for (const std::string& event : events)
      EXPECT_EQ(event.find("keychain."), std::string::npos) << event;
    EXPECT_EQ(faulty.calls("open") - opensBefore, 2) << "only the folder and its lock file";
    EXPECT_EQ(slurp(stateFileOf(fakes)), before);
    EXPECT_FALSE(fs::exists(fakes.home / "elsewhere.lock"));
    if (first) {
      // The holder's store is untouched and stays usable.
      EXPECT_EQ(first->state(), oneCard());
      // Ended here because it was built on this round's fakes, which go away with the loop body.
      first.reset();
    }
  }
}

TEST(LaunchLock, TheLockFileIsOwnerOnlyAndTheLockEndsWithTheController) {
  test::FakePlatform fakes;
  fs::create_directories(storageOf(fakes));
  const fs::path lockFile = storageOf(fakes) / kStorageLockName;
  { std::ofstream(lockFile) << "left by an earlier run"; }
  // The old file is readable by group and others, so the launch has to tighten an existing file
  // and not just create new ones properly. Its being there must not count as a held lock.
  fs::permissions(lockFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);

  auto first = std::make_unique<AppDelegate>(fakes.platform());
  first->applicationDidFinishLaunching();
  ASSERT_TRUE(first->store().cards);
  EXPECT_EQ(fs::status(lockFile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The file stays on disk, so the next launch succeeds only if destroying the controller released
  // the lock.
  first.reset();

  AppDelegate next(fakes.platform());
  next.applicationDidFinishLaunching();
  EXPECT_TRUE(next.store().cards);
  EXPECT_TRUE(fakes.alerts.shown.empty());
}

TEST(LaunchKeyService, DevelopmentServiceExactlyWhenTheIdentifierEndsWithIt) {
  // The near misses matter most: the word in the middle and a longer last word both select the
  // release service, as does having no identifier.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {"com.vormex.zindle.development", kDevelopmentKeyService},
      {"com.vormex.zindle", kReleaseKeyService},
      {"com.vormex.development.zindle", kReleaseKeyService},
      {"com.vormex.zindle.developments", kReleaseKeyService},
      {std::nullopt, kReleaseKeyService},
  };
  for (const auto& [identifier, service] : cases) {
    SCOPED_TRACE(identifier.value_or("<none>"));
    test::FakePlatform fakes;
    fakes.bundle.id = identifier;
    AppDelegate delegate(fakes.platform());
    // Settled by construction alone, before the launch has run.
    EXPECT_EQ(delegate.vaultKeyService(), service);
    delegate.applicationDidFinishLaunching();

    ASSERT_TRUE(delegate.store().cards);
    const std::string other =
        service == kReleaseKeyService ? kDevelopmentKeyService : kReleaseKeyService;
    EXPECT_NE(fakes.keychain.find(service, kVaultKeyAccount), nullptr);
    // The other service must stay empty, so that development and release builds never share or
    // replace each other's key.
    EXPECT_EQ(fakes.keychain.find(other, kVaultKeyAccount), nullptr);
  }
}

} // namespace
} // namespace zindle::launch_test
