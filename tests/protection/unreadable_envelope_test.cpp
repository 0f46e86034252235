// A protected card whose envelope is gone, damaged or another card's: every read
// of it fails with a text the user can act on and leaves no lease behind, the
// reveal of all cards names it, and after an authentication it can be deleted.
#include "support/protected_app.h"

#include "cards/cards_controller.h"
#include "protection/read_access.h"
#include "support/envelopes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zindle::unreadable_envelope_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMissingText = "보호 데이터 파일을 찾지 못했어요.";
constexpr const char* kDamagedText =
    "저장된 데이터가 손상되었거나 다른 키로 잠겨 있어 열 수 없어요.";
constexpr const char* kNamedText =
    "'제목 B' 카드의 보호 데이터를 열 수 없어요. 이 카드는 삭제할 수 있어요.";

// One way to spoil the envelope of card B. apply receives A's intact file as kept and B's file as
// broken, and readText is the error that a read of B alone must then give.
struct Breakage {
  const char* name;
  void (*apply)(const fs::path& kept, const fs::path& broken);
  const char* readText;
};

const Breakage kBreakages[] = {
    {"missing", [](const fs::path&, const fs::path& broken) { fs::remove(broken); }, kMissingText},
    {"damaged",
     [](const fs::path&, const fs::path& broken) {
       // Opening for both reading and writing, without truncating, keeps the file and its length,
       // so that a single byte is all that differs.
       std::fstream file(broken, std::ios::in | std::ios::out | std::ios::binary);
       file.seekg(-4, std::ios::end);
       const int byte = file.get();
       // get() moved the file position on by one, so it is set back to the same byte. XOR with 1
       // flips the lowest bit, which changes the byte whatever its value was.
       file.seekp(-4, std::ios::end);
       file.put(static_cast<char>(byte ^ 1));
     },
     kDamagedText},
    {"swapped",
     [](const fs::path& kept, const fs::path& broken) {
       // The copy is a whole envelope under B's file name, so this case passes only if an envelope
       // opens for its own card alone.
       fs::copy_file(kept, broken, fs::copy_options::overwrite_existing);
     },
     kDamagedText},
};

// "A" opens; "B" is broken as the case says, its file holding A's content when swapped.
struct BrokenCard : test::ProtectedApp {
  // Both cards are protected before anything is broken, because the file names are built from the
  // revisions the store gave them.
  explicit BrokenCard(const Breakage& breakage) {
    protect("A", "값 A");
    protect("B", "값 B");
    const fs::path folder = cards().vault().directory();
    brokenFile = folder / (*cards().protectedCards().protectedRevision("B") + ".protected");
    breakage.apply(folder / (*cards().protectedCards().protectedRevision("A") + ".protected"),
                   brokenFile);
  }
  fs::path brokenFile;
};

// EXPECT_EQ does not stop the test, so with no answer the function falls back to an empty one
// instead of calling back() on an empty list. It is static because a reference to it is returned.
const test::Answer& only(test::Answers& answers) {
  EXPECT_EQ(answers.count(), 1u);
  static const test::Answer none;
  return answers.count() ? answers.all().back() : none;
}

TEST(UnreadableEnvelope, AReadFailsWithTheStoresTextAndEndsTheLeaseItWasGranted) {
  const struct {
    const char* command;
    Json payload;
  } reads[] = {
      {"revealProtectedCard", {{"id", "B"}}},
      {"protectedCard", {{"id", "B"}, {"action", "view"}}},
      {"copyCard", {{"id", "B"}}},
  };
  for (const Breakage& breakage : kBreakages)
    for (const auto& read : reads) {
      SCOPED_TRACE(std::string(breakage.name) + " " + read.command);
      // A new app for each pair of breakage and command keeps a lease or a copied text from one
      // read out of the next.
      BrokenCard p(breakage);
      // Held by reference because the list is read only after the authentication below has let the
      // command finish.
      auto& answers = p.send(read.command, read.payload);
      p.authenticate();
      EXPECT_EQ(only(answers).error, breakage.readText);
      EXPECT_FALSE(only(answers).result);
      EXPECT_EQ(p.app->readAccess().readSessions().stored("B"), nullptr)
          << "no key kept for nothing shown";
      EXPECT_FALSE(p.fakes.fakePasteboard.text);
    }
}

TEST(UnreadableEnvelope, RevealingAllFailsAsAWholeAndNamesTheCard) {
  for (const Breakage& breakage : kBreakages) {
    SCOPED_TRACE(breakage.name);
    BrokenCard p(breakage);
    auto& all = p.send("revealAllProtectedCards");
    p.authenticate();
    // A is intact, yet its value is not returned: one unreadable card turns the whole answer into
    // an error, and no session may remain for A either.
    EXPECT_EQ(only(all).error, kNamedText);
    EXPECT_EQ(p.app->readAccess().readSessions().size(), 0u);
  }
}

TEST(UnreadableEnvelope, TheCardIsDeletedAfterTheAuthenticationAndTheOthersStillOpen) {
  for (const Breakage& breakage : kBreakages) {
    SCOPED_TRACE(breakage.name);
    BrokenCard p(breakage);
    auto& deleted = p.send("deleteCards", {{"ids", {"B"}}});
    EXPECT_TRUE(p.cards().card("B").has_value()) << "not before the key";
    p.authenticate();
    ASSERT_TRUE(only(deleted).result) << only(deleted).error.value_or("");
    EXPECT_FALSE(p.cards().card("B").has_value());
    EXPECT_FALSE(fs::exists(p.brokenFile)) << "its envelope is retired";

    // The same command that fails while B is broken now succeeds, after an authentication of its
    // own, with A as the single record.
    auto& all = p.send("revealAllProtectedCards");
    p.authenticate();
    const Json records = only(all).result.value_or(Json());
    ASSERT_EQ(records.size(), 1u) << only(all).error.value_or("");
    EXPECT_EQ(records[0]["value"], "값 A");
  }
}

} // namespace
} // namespace zindle::unreadable_envelope_test
