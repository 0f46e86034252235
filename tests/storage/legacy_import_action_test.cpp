// The legacy import as the user meets it: the refusals, the folder chooser and
// what the page hears, over an older folder made by the test and a current store
// that already holds preferences and a leftover listed for cleanup.
#include "app/app_delegate.h"
#include "app/legacy_import_action.h"
#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"

#include "base/uuid.h"
#include "storage/legacy_import.h"
#include "support/app_harness.h"
#include "support/faulty_file_system.h"
#include "support/legacy_folder.h"
#include "support/page_events.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sys/stat.h>

namespace zindle::legacy_import_action_test {
namespace {

namespace fs = std::filesystem;
using test::AppHarness;
using test::FakePlatform;
using test::LegacyFolder;

constexpr const char* kDevelopmentBundle = "com.vormex.zindle.development";
constexpr const char* kLeftover = "3C2B1A09-8F7E-4D6C-9B5A-4F3E2D1C0B9A";
constexpr const char* kRetiredBackup = "8A7B6C5D-4E3F-4A1B-9C8D-7E6F5A4B3C2D";

constexpr const char* kBusyText =
    "진행 중인 인증이나 파일 선택을 먼저 완료한 뒤 가져오기를 다시 실행해주세요.";
constexpr const char* kCardsPresentText = "현재 저장소에 카드가 있어요. 기존 카드를 덮어쓰지 "
                                          "않도록 빈 저장소에서만 가져올 수 있어요.";
constexpr const char* kCardsAddedText = "파일을 선택하는 동안 카드가 추가되어 가져오기를 "
                                        "취소했어요. 현재 저장소는 유지됩니다.";
constexpr const char* kOtherRecordsText =
    "현재 저장소에 그룹이나 일정 같은 기록이 있어요. 기존 기록을 덮어쓰지 않도록 빈 "
    "저장소에서만 가져올 수 있어요.";
constexpr const char* kDamagedText =
    "저장된 카드 정보가 손상되어 변경하지 않았어요. 원본 데이터를 유지했어요.";
constexpr const char* kSameFolderText = "현재 저장소와 같은 폴더예요.";
constexpr const char* kOutsideText = "저장소 밖의 파일은 가져올 수 없어요.";
constexpr const char* kTooLargeText = "이전 저장소 파일이 너무 커요.";
constexpr const char* kFormatText = "이전 저장 형식을 확인할 수 없어요.";
constexpr const char* kNewFormatText =
    "새 보호 형식의 저장소는 같은 서명과 키체인 접근 그룹을 가진 원래 앱에서 열어주세요. "
    "이 가져오기는 이전 형식 전환용이에요.";
constexpr const char* kClashText = "같은 이름의 첨부파일이 있어 가져오기를 중단했어요.";
constexpr const char* kMissingStateText =
    "선택한 폴더에 state.vault가 없어요. 이전 Tindlebox 저장 폴더를 선택해주세요.";
constexpr const char* kMissingAttachmentText = "카드의 첨부파일이 이전 저장소에 없어요.";
constexpr const char* kUnreadableText =
    "이전 저장소 파일을 읽을 수 없어요. 파일 권한을 확인해주세요.";
constexpr const char* kNotAFileText = "이전 저장소 파일이 일반 파일이 아니에요.";
constexpr const char* kAuthenticationText =
    "저장된 데이터가 손상되었거나 다른 키로 잠겨 있어 열 수 없어요.";
constexpr const char* kStaleEpochText =
    "저장소가 변경되어 이전 저장 요청을 취소했어요. 다시 시도해주세요.";

std::string fileIDOf(const LegacyFolder& folder, const std::string& cardID) {
  for (const Json& item : folder.document["privateContent"]["items"])
    if (item["id"] == cardID)
      return item["fileID"];
  throw std::invalid_argument(cardID);
}

// The events of `name` the page was sent, their details in order.
std::vector<Json> eventsNamed(const test::FakeWebView& web, const std::string& name) {
  return test::pageEventDetails(web.evaluated, name);
}

// The document of a store that is empty of cards and of every record an import
// would overwrite, but holds preferences and files listed for cleanup.
Json currentDocument() {
  Json document = Vault::defaultState();
  document["privateContent"]["settings"] = {{"theme", "frost"}};
  document["privateContent"]["clips"] = Json::array();
  document["retiredAttachmentIDs"] = Json::array({kLeftover});
  document["retiredProtectedBackupRefs"] = Json::array({kRetiredBackup});
  return document;
}

// One run of the import: a development build whose storage key is not the release
// key the older folder was sealed under (or a release build, whose key it is), a
// current store from currentDocument()
// with its leftover attachment in the folder, and the older folder beside it.
struct ImportRun {
  using Adjust = std::function<void(Json& current, Vault& storage)>;

  explicit ImportRun(const LegacyFolder& legacyFolder = test::realisticLegacyFolder(),
                     const Adjust& adjust = nullptr,
                     const std::function<void(FakePlatform&)>& prepare = nullptr,
                     bool releaseBuild = false)
      : fixture(legacyFolder) {
    if (releaseBuild)
      legacyKey = storageKey.clone();
    h = std::make_unique<AppHarness>([&](FakePlatform& fakes) {
      if (!releaseBuild)
        fakes.bundle.id = kDevelopmentBundle;
      storage = fakes.folders.data / kStorageFolderName;
      legacy = fakes.home / "Old Tindlebox";
      fakes.keychain.put(vaultKeyService(fakes.bundle.id), kVaultKeyAccount, storageKey.span());
      fakes.keychain.put(kReleaseKeyService, kVaultKeyAccount, legacyKey.span());
      Vault vault(storage, storageKey.clone());
      Json current = currentDocument();
      vault.write(asBytes("what an earlier import left"), std::string(kLeftover) + ".file");
      if (adjust)
        adjust(current, vault);
      vault.saveState(current);
      test::writeLegacyFolder(legacy, fixture, legacyKey);
      if (prepare)
        prepare(fakes);
    });
    web().evaluated.clear();
  }

  FakePlatform& fakes() { return h->fakes; }
  test::FakeWebView& web() { return h->web(); }
  AppDelegate& app() { return *h->app; }
  Vault& vault() { return *app().store().vault; }

  // Runs the menu action and answers its chooser, if it opened, with `chosen`.
  void import(std::optional<fs::path> chosen) {
    app().legacyImport().importLegacy();
    if (fakes().fakeFileDialogs.isOpen())
      fakes().fakeFileDialogs.answer(std::move(chosen));
    fakes().mainQueue.runAll();
  }
  void import() { import(legacy); }

  // The storage folder with state.vault as the document it holds: a restored
  // document is sealed again under a fresh nonce, but must say the same.
  std::map<std::string, std::string> storageSnapshot() {
    auto files = test::folderSnapshot(storage);
    if (files.contains("state.vault"))
      files["state.vault"] = toJsonText(vault().loadState());
    return files;
  }

  std::vector<std::string> alertTexts() const {
    std::vector<std::string> texts;
    for (const auto& shown : h->fakes.alerts.shown) {
      EXPECT_EQ(shown.message, "Zindle");
      texts.push_back(shown.informative);
    }
    return texts;
  }

  SecretBytes storageKey = randomKey();
  SecretBytes legacyKey = randomKey();
  LegacyFolder fixture;
  fs::path storage;
  fs::path legacy;
  std::unique_ptr<AppHarness> h;
};

// An older folder and a current store as a variant leaves them, and what the
// import then answers: a refusal, or nothing when it imports.
struct Variant {
  const char* name;
  std::function<void(LegacyFolder&)> edit = nullptr;
  std::function<void(ImportRun&)> alter = nullptr; // the written folders, before the import
  ImportRun::Adjust current = nullptr;
  std::function<void(FakePlatform&)> prepare = nullptr;
  std::optional<std::string> refusal = std::nullopt;
  bool opensChooser = true;
};

void replaceWithLink(const fs::path& link, const fs::path& target) {
  fs::rename(link, target);
  fs::create_symlink(target, link);
}

// The real file system, but for one file that refuses to open as an unreadable one
// would: the tests may run as root, who reads whatever the modes say.
class UnreadableFile : public FileSystem {
public:
  int open(const std::string& path, int flags, mode_t mode) override {
    if (path == unreadable) {
      errno = EACCES;
      return -1;
    }
    return FileSystem::open(path, flags, mode);
  }
  std::string unreadable;
};

TEST(LegacyImportAction, Variants) {
  UnreadableFile files;
  const auto unreadable = [&](const char* card) {
    return Variant{
        .name = card ? "an attachment that cannot be read" : "state.vault that cannot be read",
        .alter =
            [&files, card](ImportRun& run) {
              const std::string name = card ? fileIDOf(run.fixture, card) + ".file" : "state.vault";
              files.unreadable = fs::canonical(run.legacy / name);
            },
        .prepare = [&files](FakePlatform& fakes) { fakes.fileSystem = &files; },
        .refusal = kUnreadableText};
  };
  const Variant variants[] = {
      {.name = "state.vault of exactly its limit",
       .alter =
           [](ImportRun& run) {
             // Spaces pad the text; the document saved again is the compact one.
             std::string text = toJsonText(run.fixture.document);
             text.resize(kMaxLegacyStateBytes - kNonceSize - kTagSize, ' ');
             test::writeSealedFile(run.legacy / "state.vault", run.legacyKey, asBytes(text));
           }},
      {.name = "state.vault one byte over its limit",
       .alter =
           [](ImportRun& run) {
             fs::resize_file(run.legacy / "state.vault", kMaxLegacyStateBytes + 1);
           },
       .refusal = kTooLargeText},
      {.name = "attachment of exactly its limit",
       .edit =
           [](LegacyFolder& f) {
             f.attachments[fileIDOf(f, "file-2")] =
                 Bytes(kMaxLegacyFileBytes - kNonceSize - kTagSize, 0x5A);
           }},
      {.name = "attachment one byte over its limit",
       .alter =
           [](ImportRun& run) {
             fs::resize_file(run.legacy / (fileIDOf(run.fixture, "file-2") + ".file"),
                             kMaxLegacyFileBytes + 1);
           },
       .refusal = kTooLargeText},
      {.name = "1,000 records",
       .edit = [](LegacyFolder& f) { f = test::numberedLegacyFolder(1000); }},
      {.name = "1,001 records",
       .edit = [](LegacyFolder& f) { f = test::numberedLegacyFolder(1001); },
       .refusal = kFormatText},
      {.name = "protectedRef in the last record, after a record with an empty id",
       .edit =
           [](LegacyFolder& f) {
             Json& items = f.document["privateContent"]["items"];
             items.front()["id"] = "";
             items.back()["protectedRef"] = makeUuid();
           },
       .refusal = kNewFormatText},
      {.name = "a migration backup",
       .edit = [](LegacyFolder& f) { f.document["protectedBackupRef"] = makeUuid(); },
       .refusal = kNewFormatText},
      {.name = "a fileID that is no UUID",
       .edit =
           [](LegacyFolder& f) { f.document["privateContent"]["items"][2]["fileID"] = "report"; },
       .refusal = "첨부파일 참조 오류"},
      {.name = "a record of an unknown type",
       .edit = [](LegacyFolder& f) { f.document["privateContent"]["items"][1]["type"] = "video"; },
       .refusal = "카드 형식 오류"},
      {.name = "text that is not JSON",
       .alter =
           [](ImportRun& run) {
             test::writeSealedFile(run.legacy / "state.vault", run.legacyKey,
                                   asBytes(R"({"privateContent": {"value": "비밀번호 1234" )"));
           },
       .refusal = kFormatText},
      {.name = "a folder that holds no state.vault, as a home folder",
       .alter =
           [](ImportRun& run) {
             run.legacy = run.legacy.parent_path();
             std::ofstream(run.legacy / ".profile") << "PATH=$HOME/bin:$PATH\n";
           },
       .refusal = kMissingStateText},
      {.name = "an attachment missing",
       .alter =
           [](ImportRun& run) {
             fs::remove(run.legacy / (fileIDOf(run.fixture, "file-2") + ".file"));
           },
       .refusal = kMissingAttachmentText},
      unreadable(nullptr),
      unreadable("file-2"),
      {.name = "state.vault that is no sealed store",
       .alter =
           [](ImportRun& run) {
             std::ofstream(run.legacy / "state.vault") << R"({"privateContent": {"items": []}})";
           },
       .refusal = kAuthenticationText},
      {.name = "an attachment sealed under another key",
       .alter =
           [](ImportRun& run) {
             test::writeSealedFile(run.legacy / (fileIDOf(run.fixture, "file-4") + ".file"),
                                   randomKey(), asBytes("x"));
           },
       .refusal = kAuthenticationText},
      {.name = "the keychain holds another release key",
       .prepare =
           [](FakePlatform& fakes) {
             fakes.keychain.put(kReleaseKeyService, kVaultKeyAccount, randomKey().span());
           },
       .refusal = kAuthenticationText},
      {.name = "state.vault linked out of the folder",
       .alter =
           [](ImportRun& run) {
             replaceWithLink(run.legacy / "state.vault", run.legacy.parent_path() / "outside");
           },
       .refusal = kOutsideText},
      {.name = "state.vault linked within the folder",
       .alter =
           [](ImportRun& run) {
             replaceWithLink(run.legacy / "state.vault", run.legacy / "older.vault");
           }},
      {.name = "state.vault is a FIFO",
       .alter =
           [](ImportRun& run) {
             fs::remove(run.legacy / "state.vault");
             ASSERT_EQ(mkfifo((run.legacy / "state.vault").c_str(), 0600), 0);
           },
       .refusal = kNotAFileText},
      {.name = "state.vault is a folder",
       .alter =
           [](ImportRun& run) {
             fs::remove(run.legacy / "state.vault");
             fs::create_directory(run.legacy / "state.vault");
           },
       .refusal = kNotAFileText},
      {.name = "the storage folder itself",
       .alter = [](ImportRun& run) { run.legacy = run.storage; },
       .refusal = kSameFolderText},
      {.name = "a link to the storage folder",
       .alter =
           [](ImportRun& run) {
             run.legacy = run.storage.parent_path() / "link";
             fs::create_directory_symlink(run.storage, run.legacy);
           },
       .refusal = kSameFolderText},
      {.name = "a current store with a card",
       .current =
           [](Json& current, Vault&) {
             current["privateContent"]["items"].push_back(
                 {{"id", "now"}, {"type", "text"}, {"title", "지금"}, {"value", ""}});
           },
       .refusal = kCardsPresentText,
       .opensChooser = false},
      {.name = "a current store with a group",
       .current =
           [](Json& current, Vault&) {
             current["privateContent"]["cardGroups"] =
                 Json::array({{{"id", makeUuid()}, {"name", "그룹"}}});
           },
       .refusal = kOtherRecordsText,
       .opensChooser = false},
      {.name = "a current store with a calendar entry",
       .current =
           [](Json& current, Vault&) {
             current["privateContent"]["calendar"] = Json::array({{{"id", "e"}}});
           },
       .refusal = kOtherRecordsText,
       .opensChooser = false},
      {.name = "a current store with a migration backup",
       .current = [](Json& current, Vault&) { current["protectedBackupRef"] = makeUuid(); },
       .refusal = kOtherRecordsText,
       .opensChooser = false},
      {.name = "a current store with malformed items",
       .current = [](Json& current, Vault&) { current["privateContent"]["items"] = {1}; },
       .refusal = kDamagedText,
       .opensChooser = false},
      {.name = "an attachment name already taken in the storage folder",
       .alter =
           [](ImportRun& run) {
             // The last attachment the import writes, so the earlier ones are undone.
             // Written after the start, whose sweep lists a file that nothing
             // names for the cleanup.
             const LegacyFolder f = test::realisticLegacyFolder();
             run.vault().write(asBytes("someone else's"), fileIDOf(f, "file-5") + ".file");
           },
       .refusal = kClashText},
  };

  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.name);
    LegacyFolder fixture = test::realisticLegacyFolder();
    if (variant.edit)
      variant.edit(fixture);
    ImportRun run(fixture, variant.current, variant.prepare);
    if (variant.alter)
      variant.alter(run);
    if (::testing::Test::HasFatalFailure())
      return;
    const auto storageBefore = run.storageSnapshot();
    const auto legacyBefore = test::folderSnapshot(run.legacy);
    const std::string epochBefore = run.app().panel().state().stateEpoch;

    run.import();

    EXPECT_EQ(run.fakes().fakeFileDialogs.messages.size(), variant.opensChooser ? 1u : 0u);
    EXPECT_EQ(test::folderSnapshot(run.legacy), legacyBefore) << "the older folder is only read";
    if (variant.refusal) {
      EXPECT_EQ(run.alertTexts(), std::vector<std::string>{*variant.refusal});
      EXPECT_EQ(run.storageSnapshot(), storageBefore);
      EXPECT_EQ(run.app().panel().state().stateEpoch, epochBefore);
      EXPECT_EQ(run.app().state(), run.vault().loadState());
      // Nothing reached the page but, for a refusal while writing, the lock before it.
      for (const std::string& script : run.web().evaluated)
        EXPECT_EQ(script, "window.dispatchEvent(new Event('quovin-lock'))");
    } else {
      EXPECT_EQ(run.alertTexts(), std::vector<std::string>{});
      EXPECT_NE(run.app().panel().state().stateEpoch, epochBefore);
      EXPECT_EQ(eventsNamed(run.web(), "quovin-import").size(), 1u);
      EXPECT_EQ(run.vault().loadState()["privateContent"]["items"],
                run.fixture.document["privateContent"]["items"]);
      for (const auto& [fileID, content] : run.fixture.attachments)
        EXPECT_EQ(run.vault().read(fileID + ".file"), content) << fileID;
    }
  }
}

TEST(LegacyImportAction, ImportsTheOlderDocumentWithTheCurrentListsForCleanup) {
  ImportRun run;
  const std::string oldEpoch = run.app().panel().state().stateEpoch;
  run.import();

  EXPECT_EQ(run.alertTexts(), std::vector<std::string>{});
  EXPECT_EQ(run.fakes().fakeFileDialogs.messages,
            std::vector<std::string>{"이전 Tindlebox 저장 폴더를 선택하세요. state.vault와 "
                                     "첨부파일이 있는 폴더이며 원본은 변경하지 않습니다."});
  // The instruction goes inside the chooser; its title stays short.
  EXPECT_EQ(run.fakes().fakeFileDialogs.choices.back().title, "이전 저장소 가져오기");
  EXPECT_EQ(run.fakes().fakeFileDialogs.choices.back().accept, "가져오기");

  // The older document as it was, legacy protected cards inside and unknown keys
  // kept, with the current lists for cleanup added: the other preferences of the
  // current store are replaced.
  Json expected = run.fixture.document;
  expected["retiredAttachmentIDs"].push_back(kLeftover);
  std::sort(expected["retiredAttachmentIDs"].begin(), expected["retiredAttachmentIDs"].end());
  expected["retiredProtectedBackupRefs"] = Json::array({kRetiredBackup});
  EXPECT_EQ(run.vault().loadState(), expected);
  EXPECT_EQ(run.app().state(), expected);

  // Each attachment once, under the current key, byte for byte; nothing else new.
  for (const auto& [fileID, content] : run.fixture.attachments)
    EXPECT_EQ(run.vault().read(fileID + ".file"), content) << fileID;
  std::set<std::string> names;
  for (const auto& [name, content] : test::folderSnapshot(run.storage))
    names.insert(name);
  std::set<std::string> expectedNames = {"state.vault", kStorageLockName,
                                         std::string(kLeftover) + ".file"};
  for (const auto& [fileID, content] : run.fixture.attachments)
    expectedNames.insert(fileID + ".file");
  EXPECT_EQ(names, expectedNames);

  // The page hears of the new store under a new epoch, and the old one is refused.
  const std::string newEpoch = run.app().panel().state().stateEpoch;
  EXPECT_NE(newEpoch, oldEpoch);
  EXPECT_EQ(canonicalUuid(newEpoch), newEpoch);
  const std::vector<Json> imports = eventsNamed(run.web(), "quovin-import");
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_EQ(imports[0],
            (Json{{"state", run.app().store().cards->sanitizedState()}, {"epoch", newEpoch}}));
  EXPECT_EQ(imports[0]["state"]["privateContent"]["order"].size(), 9u);
  EXPECT_TRUE(eventsNamed(run.web(), "quovin-state").empty());

  // Legacy protected cards came: the migration is due.
  EXPECT_TRUE(run.app().store().cards->protectedCards().needsProtectedMigration());

  const Json doomed = {{"ids", {"memo-2"}}};
  EXPECT_EQ(
      run.h->post({{"method", "deleteCards"}, {"payload", doomed}, {"epoch", oldEpoch}}).error,
      kStaleEpochText);
  EXPECT_FALSE(
      run.h->post({{"method", "deleteCards"}, {"payload", doomed}, {"epoch", newEpoch}}).error);
  // That deletion's cleanup pass removed the leftover, which no card owns.
  EXPECT_FALSE(fs::exists(run.storage / (std::string(kLeftover) + ".file")));
  EXPECT_TRUE(fs::exists(run.storage / (fileIDOf(run.fixture, "file-1") + ".file")));

  // A store with cards refuses a second import.
  run.import();
  EXPECT_EQ(run.alertTexts(), std::vector<std::string>{kCardsPresentText});
}

TEST(LegacyImportAction, ALeftoverOfAnEarlierImportIsReplacedAndOtherClashesAbort) {
  const LegacyFolder fixture = test::realisticLegacyFolder();
  const std::string report = fileIDOf(fixture, "file-1");
  // The current document lists the report as given up, as a save before the writes
  // of an import that then died leaves it.
  ImportRun run(fixture, [&](Json& current, Vault& storage) {
    current["retiredAttachmentIDs"].push_back(report);
    storage.write(asBytes("half an import"), report + ".file");
  });
  run.import();
  EXPECT_EQ(run.alertTexts(), std::vector<std::string>{});
  EXPECT_EQ(run.vault().read(report + ".file"), fixture.attachments.at(report));
  EXPECT_EQ(run.vault().loadState()["retiredAttachmentIDs"],
            (Json::array({kLeftover, "5D4C3B2A-1F0E-4D9C-8B7A-695847362514"})))
      << "the report is a card's again, no longer listed";
}

TEST(LegacyImportAction, TheChooserCancelledOrBusyAndTheStoreChangedMeanwhile) {
  ImportRun run;
  const auto before = run.storageSnapshot();
  run.import(std::nullopt);
  EXPECT_TRUE(run.alertTexts().empty());
  EXPECT_TRUE(run.web().evaluated.empty());
  EXPECT_EQ(run.storageSnapshot(), before);

  // While the chooser is open it counts as a sheet on the panel, and the action refuses.
  run.app().legacyImport().importLegacy();
  ASSERT_TRUE(run.fakes().fakeFileDialogs.isOpen());
  EXPECT_TRUE(run.fakes().panel()->hasAttachedSheet());
  run.app().legacyImport().importLegacy();
  run.fakes().mainQueue.runAll(); // an alert shows in a turn of its own
  EXPECT_EQ(run.alertTexts(), std::vector<std::string>{kBusyText});

  // A card saved while the chooser was open.
  run.h->cards().upsertUnprotected(
      {{"id", "new"}, {"type", "text"}, {"title", "새 카드"}, {"value", ""}});
  const auto withCard = run.storageSnapshot();
  run.fakes().fakeFileDialogs.answer(run.legacy);
  run.fakes().mainQueue.runAll();
  EXPECT_FALSE(run.fakes().panel()->hasAttachedSheet());
  EXPECT_EQ(run.alertTexts(), (std::vector<std::string>{kBusyText, kCardsAddedText}));
  EXPECT_EQ(run.storageSnapshot(), withCard);

  // A group made while the chooser was open.
  ImportRun grouped;
  grouped.app().legacyImport().importLegacy();
  grouped.h->cards().manageGroups({{"action", "create"}, {"name", "새 그룹"}});
  grouped.fakes().fakeFileDialogs.answer(grouped.legacy);
  grouped.fakes().mainQueue.runAll();
  EXPECT_EQ(grouped.alertTexts(), std::vector<std::string>{kOtherRecordsText});
  EXPECT_TRUE(grouped.web().evaluated.empty());
}

// In place and, as the application writes it, on the storage queue.
TEST(LegacyImportAction, AFinalSaveThatCouldNotBeSyncedStandsAndIsReported) {
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "on the storage queue" : "in place");
    test::FaultyFileSystem faulty;
    ImportRun run(test::realisticLegacyFolder(), nullptr, [&](FakePlatform& fakes) {
      fakes.fileSystem = &faulty;
      fakes.backgroundStoreWrites = background;
    });
    // Each write syncs its file, then the folder: the last sync is the final save's.
    const int writes = static_cast<int>(run.fixture.attachments.size()) + 2;
    faulty.failAt("fsync", EIO, 2 * writes);
    run.import();
    run.h->landed();
    // The alert comes in a turn of its own.
    run.fakes().mainQueue.runAll();
    faulty.clear();
    EXPECT_EQ(run.alertTexts(), std::vector<std::string>{"Input/output error"});
    EXPECT_EQ(eventsNamed(run.web(), "quovin-import").size(), 1u);
    EXPECT_EQ(run.app().state()["privateContent"], run.fixture.document["privateContent"]);
    EXPECT_EQ(run.vault().loadState(), run.app().state());
    for (const auto& [fileID, content] : run.fixture.attachments)
      EXPECT_EQ(run.vault().read(fileID + ".file"), content) << fileID;
  }
}

TEST(LegacyImportAction, MemoCardsOfAReleaseBuildNeedNoAttachmentsAndNoMigration) {
  // A release build keeps its store under the very key older folders were sealed with.
  ImportRun run(test::memoLegacyFolder(), nullptr, nullptr, /*releaseBuild=*/true);
  run.import();
  EXPECT_TRUE(run.alertTexts().empty());
  EXPECT_EQ(run.vault().loadState()["privateContent"], run.fixture.document["privateContent"]);
  EXPECT_FALSE(run.app().store().cards->protectedCards().needsProtectedMigration());
  EXPECT_EQ(test::folderSnapshot(run.storage).size(), 3u)
      << "state.vault, the leftover and the lock file";
}

} // namespace
} // namespace zindle::legacy_import_action_test
