// The sweep at the start: files that no saved document names, left behind by a
// process that ended in the middle of a save.
#include "storage/card_store.h"

#include "base/uuid.h"
#include "support/card_documents.h"
#include "support/envelopes.h"
#include "support/store_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace zindle::leftover_sweep_test {
namespace {

namespace fs = std::filesystem;
using test::bytesOf;
using test::documentWith;
using test::memo;
using test::owned;
using test::StoreHarness;
using ByteSpan = CardStore::ByteSpan;

// Writes `text` as the file `name` of the harness's folder, past the vault's rules.
void plant(StoreHarness& harness, const std::string& name, std::string_view text = "x") {
  std::ofstream(harness.vault().directory() / name, std::ios::binary) << text;
}

// A temporary of a write whose process ended before it was renamed into place.
std::string strayTemporary(StoreHarness& harness) {
  const std::string name = ".write-" + makeUuid();
  plant(harness, name, "half");
  return name;
}

TEST(LeftoverSweep, WhatNothingNamesIsListedForTheCleanup) {
  StoreHarness harness;
  const SecretBytes key = randomKey();
  CardStore& first = harness.open(documentWith(Json::array()));
  first.upsertUnprotected(test::fileCard("o", ""), owned(bytesOf("첨부")));
  first.protectedCards().protectCard(memo("p", "비밀"), std::nullopt, key);
  Json document = harness.saved();
  const std::string backup = makeUuid();
  const std::string listed = harness.addAttachment("목록에 남은 파일");
  document["protectedStorageVersion"] = 1;
  document["protectedBackupRef"] = backup;
  document["retiredAttachmentIDs"] = {listed};
  test::sealEnvelope(harness.vault(), key, backup, "migration-backup", Json::object());

  const std::string strayFile = harness.addAttachment("버려진 첨부") + ".file";
  const std::string strayEnvelope = makeUuid() + ".protected";
  harness.vault().writeSealed(bytesOf("버려진 봉투"), strayEnvelope);
  const std::string temporary = strayTemporary(harness);
  // Not the store's own names, or not files: left alone.
  for (const char* name : {".write-notes", "notes.txt", "ABC.file"})
    plant(harness, name);
  fs::create_symlink("notes.txt", harness.vault().directory() / (makeUuid() + ".file"));

  CardStore& store = harness.open(document);
  auto before = harness.files();
  store.retiredFiles().sweepLeftovers();
  EXPECT_FALSE(harness.exists(temporary));
  const Json swept = harness.saved();
  EXPECT_EQ(swept["retiredAttachmentIDs"],
            Json(std::set<std::string>{listed, strayFile.substr(0, 36)}));
  EXPECT_EQ(swept["retiredProtectedBackupRefs"], Json::array({strayEnvelope.substr(0, 36)}));
  EXPECT_EQ(swept["privateContent"], document["privateContent"]);

  // The next pass of the cleanup removes them with what it already listed.
  const std::string oldAttachment = swept["privateContent"]["items"][0]["fileID"];
  store.upsertUnprotected(test::fileCard("o", ""), owned(bytesOf("새 첨부")));
  auto after = harness.files();
  for (const std::string& gone :
       {strayFile, strayEnvelope, temporary, listed + ".file", oldAttachment + ".file"}) {
    EXPECT_FALSE(after.contains(gone)) << gone;
    before.erase(gone);
  }
  for (const std::string& changed :
       {std::string("state.vault"),
        store.state()["privateContent"]["items"][0]["fileID"].get<std::string>() + ".file"}) {
    before.erase(changed);
    after.erase(changed);
  }
  EXPECT_EQ(after, before) << "everything else stays as it was";
  const Json saved = harness.saved();
  EXPECT_FALSE(saved.contains("retiredAttachmentIDs"));
  EXPECT_FALSE(saved.contains("retiredProtectedBackupRefs"));
  EXPECT_FALSE(store.cleanupWarning());
  EXPECT_EQ(store.protectedCards().readProtected("p", key).card["value"], "비밀");
}

// While the document cannot say for certain what it names, nothing is touched.
TEST(LeftoverSweep, NothingIsTouchedWhileAListCannotBeRead) {
  using Change = std::function<void(Json&)>;
  struct Case {
    const char* name;
    Change change;
  } cases[] = {
      {"content that is not an object", [](Json& d) { d["privateContent"] = "x"; }},
      {"cards holding a string", [](Json& d) { d["privateContent"]["items"].push_back("x"); }},
      {"cards as an object", [](Json& d) { d["privateContent"]["items"] = Json::object(); }},
      {"groups holding a number", [](Json& d) { d["privateContent"]["cardGroups"] = {2}; }},
      {"a file id that is not text",
       [](Json& d) { d["privateContent"]["items"][0]["fileID"] = 7; }},
      {"a reference that is not text",
       [](Json& d) { d["privateContent"]["items"][0]["protectedRef"] = 7; }},
      {"retired attachments holding a number", [](Json& d) { d["retiredAttachmentIDs"] = {1}; }},
      {"retired envelopes as text", [](Json& d) { d["retiredProtectedBackupRefs"] = "x"; }},
      {"a backup that is not text", [](Json& d) { d["protectedBackupRef"] = 7; }},
      {"no state.vault", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreHarness harness;
    Json document = documentWith({memo("m", "")});
    if (c.change)
      c.change(document);
    CardStore* store = &harness.open(document);
    if (!c.change) {
      fs::remove(harness.vault().directory() / "state.vault");
      store = &harness.store();
    }
    harness.addAttachment("버려진 첨부");
    strayTemporary(harness);
    const auto files = harness.files();
    store->retiredFiles().sweepLeftovers();
    EXPECT_EQ(harness.files(), files);
    EXPECT_EQ(store->state(), document);
  }
}

// Child processes saving attachments and envelopes in a loop, each save written on
// the storage queue as the application writes it, are killed at random moments;
// each start sweeps what they left, and after the next cleanup pass the folder holds
// exactly what the document names, every card of which still opens.
TEST(LeftoverSweep, AfterKilledSaveLoopsNothingIsLeftUnnamed) {
  test::TempDir temp;
  const fs::path folder = temp / "Tindlebox";
  const SecretBytes storageKey = randomKey(), protectionKey = randomKey();
  Vault(folder, storageKey.clone()).saveState(documentWith(Json::array()));
  const Bytes attachment(64 * 1024, 'a');

  for (int round = 0; round < 6; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      test::ManualMainQueue main;
      ThreadSerialQueue io("test.storage", main);
      StoreWrites writes(main, io);
      Vault vault(folder, storageKey.clone());
      CardStore store(vault, vault.loadState(), &writes);
      const auto landed = [&main, &writes] { main.turnUntil([&] { return !writes.busy(); }); };
      for (int i = 0;; ++i) {
        store.upsertUnprotected(test::fileCard("f" + std::to_string(i % 3), ""), owned(attachment));
        landed();
        store.protectedCards().protectCard(memo("p" + std::to_string(i % 2), std::to_string(i)),
                                           std::nullopt, protectionKey);
        landed();
      }
    }
    usleep(50000 + round * 60000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    Vault vault(folder, storageKey.clone());
    CardStore store(vault, vault.loadState());
    store.retiredFiles().sweepLeftovers();
    // Whatever the protection layer runs after reading the key passes the cleanup.
    store.protectedCards().migrateProtected(protectionKey);

    std::set<std::string> named = {"state.vault"};
    for (const Json& card : store.state()["privateContent"]["items"]) {
      if (card.contains("fileID"))
        named.insert(card["fileID"].get<std::string>() + ".file");
      if (card.contains("protectedRef"))
        named.insert(card["protectedRef"].get<std::string>() + ".protected");
    }
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(folder))
      present.insert(entry.path().filename());
    EXPECT_EQ(present, named) << "round " << round;
    EXPECT_FALSE(store.retiredFiles().hasPendingCleanup());
    for (const Json& card : store.state()["privateContent"]["items"]) {
      const std::string id = card["id"];
      if (card.contains("fileID"))
        EXPECT_EQ(store.readAttachment(id).data, attachment);
      else
        EXPECT_NO_THROW(store.protectedCards().readProtected(id, protectionKey));
    }
  }
}

} // namespace
} // namespace zindle::leftover_sweep_test
