/*
 * Gives up an attachment through the card store and checks what becomes of it and of the
 * document's lists of files still to be removed. The tests open a CleanupHarness on a prepared
 * document and then call pass(), which turns the file card "trigger" into a memo. They compare
 * three things afterwards: the files in the folder, the lists in the saved document, and
 * cleanupWarning(). Attachments are added before opening, because the document has to carry their
 * ids, and faults are set after opening so that they hit the pass.
 */
#include "storage/card_store.h"

#include "support/store_harness.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zindle::retired_files_test {
namespace {

using test::StoreHarness;

const std::string kAttachmentWarning =
    "카드는 저장됐지만 이전 암호화 첨부파일 정리가 남아 있어요. 앱을 다시 열고 보호 카드를 열면 "
    "재시도해요.";
const std::string kBackupWarning =
    "변경 사항은 저장됐지만 이전 암호화 복구 기록 정리가 남아 있어요. 앱을 다시 열고 보호 카드를 "
    "열면 재시도해요.";

Json fileCard(const std::string& id, const std::string& fileID) {
  return {{"id", id}, {"type", "file"}, {"title", id}, {"value", "a.pdf"}, {"fileID", fileID}};
}

Json memo(const std::string& id) {
  return {{"id", id}, {"type", "text"}, {"title", id}, {"value", ""}};
}

// A card "trigger" whose file is given up by turning it into a memo, which runs
// one cleanup pass.
struct CleanupHarness : StoreHarness {
  using StoreHarness::StoreHarness;
  // Runs right after the base harness is built, so the file exists before any test opens the
  // store. The id comes without an extension; on disk the file is the id plus ".file".
  std::string triggerFile = addAttachment("trigger");

  // The trigger card is added last, after the test's own cards. An items argument of {} arrives as
  // null, which push_back turns into an array. Whatever "privateContent" top had is replaced, so
  // top is for the fields beside it.
  CardStore& openWith(Json items, Json top = Json::object()) {
    items.push_back(fileCard("trigger", triggerFile));
    top["privateContent"] = {{"items", std::move(items)}};
    return open(top);
  }
  // The memo keeps the id "trigger" but has no "fileID", so this is an edit of the same card after
  // which nothing refers to its file.
  void pass() {
    complete([this](StoreDone done) { store().upsertUnprotected(memo("trigger"), {}, {}, done); });
  }
};

const char* named(test::Writes writes) {
  return writes == test::Writes::inPlace ? "in place" : "on the storage queue";
}

TEST(RetiredFiles, AFailedRemovalIsRetriedByTheNextPass) {
  for (const test::Writes writes : test::kBothWays) {
    SCOPED_TRACE(named(writes));
    CleanupHarness harness(writes);
    CardStore& store = harness.openWith({});
    // The fault is not cleared later, so the test counts on it failing a single unlink: the one in
    // pass(). The deletion further down must get through.
    harness.fileSystem().failAt("unlink", EACCES);
    harness.pass();
    EXPECT_TRUE(harness.exists(harness.triggerFile + ".file"));
    EXPECT_EQ(harness.saved()["retiredAttachmentIDs"], Json::array({harness.triggerFile}));
    EXPECT_EQ(store.cleanupWarning(), kAttachmentWarning);

    // The warning lasts until a pass has nothing left.
    harness.complete([&](StoreDone done) { store.setPinned("trigger", true, done); });
    // Pinning gives up no file and leaves the list as it was, so a successful save alone must not
    // take the warning away.
    EXPECT_EQ(store.cleanupWarning(), kAttachmentWarning);
    // The trigger is a memo by now and has no file of its own. The file goes because the deletion
    // runs a pass over the list.
    harness.complete([&](StoreDone done) { store.deleteCards({"trigger"}, nullptr, done); });
    EXPECT_FALSE(harness.exists(harness.triggerFile + ".file"));
    EXPECT_FALSE(harness.saved().contains("retiredAttachmentIDs"));
    EXPECT_FALSE(store.cleanupWarning());
  }
}

TEST(RetiredFiles, AFailedSaveOfTheShortenedListIsHarmless) {
  for (const test::Writes writes : test::kBothWays) {
    SCOPED_TRACE(named(writes));
    CleanupHarness harness(writes);
    // The spare memo is there to be deleted later, which runs a second pass without touching the
    // trigger.
    CardStore& store = harness.openWith({memo("spare")});
    harness.fileSystem().failAt("rename", EIO, 2); // the card is saved, the shortened list not
    harness.pass();
    EXPECT_FALSE(harness.exists(harness.triggerFile + ".file"));
    // Memory must keep the id as well. Had the store taken over the shortened list although its
    // save failed, it would differ from the disk here.
    EXPECT_EQ(store.state(), harness.saved());
    EXPECT_EQ(harness.saved()["retiredAttachmentIDs"], Json::array({harness.triggerFile}));
    // The file is gone and just its entry is left over, so there is nothing to warn about. The
    // next pass finds the file missing and drops the entry.
    EXPECT_FALSE(store.cleanupWarning());

    harness.complete([&](StoreDone done) { store.deleteCards({"spare"}, nullptr, done); });
    EXPECT_FALSE(harness.saved().contains("retiredAttachmentIDs"));
  }
}

TEST(RetiredFiles, AttachmentEntries) {
  CleanupHarness harness;
  const std::string used = harness.addAttachment("used");
  const std::string leftover = harness.addAttachment("leftover");
  // A well-formed id for which no file is made.
  const std::string absent = "6F1D2C3B-0000-4000-8000-0000000000AB";
  CardStore& store = harness.openWith(
      {fileCard("keeper", used), memo("spare")},
      {{"retiredAttachmentIDs", {absent, leftover, used, "../state", "not-a-uuid"}}});
  harness.pass();
  // In use: dropped, file kept. Gone already: dropped. Not an id: stays for good.
  EXPECT_TRUE(harness.exists(used + ".file"));
  EXPECT_FALSE(harness.exists(leftover + ".file"));
  EXPECT_FALSE(harness.exists(harness.triggerFile + ".file"));
  EXPECT_EQ(harness.saved()["retiredAttachmentIDs"], Json::array({"../state", "not-a-uuid"}));
  EXPECT_EQ(store.cleanupWarning(), kAttachmentWarning);

  // Deleting a memo runs a pass that changes nothing, and saves nothing more.
  const int renames = harness.fileSystem().calls("rename");
  store.deleteCards({"spare"});
  EXPECT_EQ(store.cleanupWarning(), kAttachmentWarning);
  EXPECT_EQ(harness.saved()["retiredAttachmentIDs"], Json::array({"../state", "not-a-uuid"}));
  // The one rename is the save of the deletion itself. A second save is due when a pass shortens
  // the list, as in the test before this one.
  EXPECT_EQ(harness.fileSystem().calls("rename"), renames + 1);
}

TEST(RetiredFiles, BackupReferences) {
  const std::string inUse = "9A000000-0000-4000-8000-000000000001";
  const std::string backup = "9A000000-0000-4000-8000-000000000002";
  const std::string retired = "9A000000-0000-4000-8000-000000000003";
  CleanupHarness harness;
  // The contents don't matter here; the pass is judged by which of the three names are left.
  for (const std::string& ref : {inUse, backup, retired})
    harness.vault().writeSealed(asBytes("envelope"), ref + ".protected");
  Json placeholder = {{"id", "locked"},
                      {"type", "text"},
                      {"protected", true},
                      {"protectedRef", inUse},
                      {"protectedTitleVersion", 1}};
  CardStore& store = harness.openWith(
      {placeholder}, {{"protectedBackupRef", backup},
                      {"retiredProtectedBackupRefs", {inUse, backup, retired, "x"}},
                      {"retiredAttachmentIDs", {"y"}}});
  harness.pass();
  EXPECT_TRUE(harness.exists(inUse + ".protected"));
  EXPECT_TRUE(harness.exists(backup + ".protected"));
  EXPECT_FALSE(harness.exists(retired + ".protected"));
  // Unlike an attachment in use, a backup that is still referred to stays listed, whether a card's
  // "protectedRef" or the top-level "protectedBackupRef" names it.
  EXPECT_EQ(harness.saved()["retiredProtectedBackupRefs"], Json::array({inUse, backup, "x"}));
  // "y" is no id and stays in the attachment list, so both warnings are due: attachments first,
  // then a space, then backups.
  EXPECT_EQ(store.cleanupWarning(), kAttachmentWarning + " " + kBackupWarning);
}

TEST(RetiredFiles, ListsThatAreNotListsOfTextAreLeftAlone) {
  CleanupHarness harness;
  const std::string file = harness.addAttachment("x");
  // One number among the texts is enough for the whole list to be passed over, including the entry
  // that is text.
  CardStore& store = harness.openWith({}, {{"retiredProtectedBackupRefs", {file, 3}}});
  harness.pass();
  EXPECT_EQ(harness.saved()["retiredProtectedBackupRefs"], Json::array({file, 3}));
  EXPECT_FALSE(store.cleanupWarning());
}

} // namespace
} // namespace zindle::retired_files_test
