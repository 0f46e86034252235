// The source bookmark of a stored card, read and replaced by id.
#include "storage/card_store.h"

#include "base/base64.h"
#include "storage/attachment_source.h"
#include "support/card_documents.h"
#include "support/store_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

namespace zindle::card_source_bookmark_test {
namespace {

using test::bytesOf;
using test::documentWith;
using test::expectUserFailure;
using test::StoreHarness;

constexpr const char* kNoFileCard = "첨부파일 카드를 찾지 못했어요.";
constexpr const char* kDamaged = "원본 파일의 위치 정보가 손상되었어요.";
constexpr const char* kTooLarge = "원본 파일의 위치 정보가 너무 커요.";
constexpr const char* kRef = "9A000000-0000-4000-8000-000000000001";

// The attachment id is fixed, so cases differ just in the fields passed as extra.
Json fileCard(const std::string& id, Json extra = Json::object()) {
  return test::fileCard(id, "9A000000-0000-4000-8000-0000000000AA", std::move(extra));
}

// The record that stands in the document for a protected card: a reference and a title, but no
// value, fileID or bookmark.
Json placeholder(const std::string& id, const std::string& type) {
  return {{"id", id},          {"type", type},         {"title", "보호됨"},
          {"protected", true}, {"protectedRef", kRef}, {"protectedTitleVersion", 1}};
}

// The bookmark as plain bytes, for comparing.
std::optional<Bytes> plain(const std::optional<SecretBytes>& bookmark) {
  // Absence is passed on as nullopt, so it stays distinct from a bookmark of zero bytes.
  if (!bookmark)
    return std::nullopt;
  return Bytes(bookmark->span().begin(), bookmark->span().end());
}

// Each row opens its own store. Having a bookmark is not enough: without the type "file" a card is
// reported as no file card. A protected file card asks for authentication, while a protected memo
// gets the same message as a plain one.
TEST(CardSourceBookmark, ReadingTheStoredForm) {
  const Bytes largest(kMaxSourceBookmarkBytes, 0xa5);
  const Bytes oneMore(kMaxSourceBookmarkBytes + 1, 0xa5);
  const Bytes threeMore(kMaxSourceBookmarkBytes + 3, 0xa5);
  // Base64 turns 3 bytes into 4 characters, so 1,398,104 characters are 349,526 groups and can
  // hold up to 1,048,578 bytes. The limit and the limit plus one fill the same number of groups,
  // so the text length cannot tell them apart and the decoded size must decide. Three bytes more
  // need another group, 1,398,108 characters, and that text is reported as damaged rather than too
  // large.
  ASSERT_EQ(base64Encode(largest).size(), 1'398'104u);
  ASSERT_EQ(base64Encode(oneMore).size(), 1'398'104u);
  struct Case {
    const char* what;
    Json card;
    // A nullptr in a row selects the first alternative by exact match, and a string literal
    // selects the error message.
    std::variant<std::nullptr_t, Bytes, const char*> result; // none, the bytes, or the error
  } cases[] = {
      {"no bookmark", fileCard("f"), nullptr},
      {"a bookmark", fileCard("f", {{"sourceBookmark", "QUJD"}}), bytesOf("ABC")},
      {"the largest", fileCard("f", {{"sourceBookmark", base64Encode(largest)}}), largest},
      {"one byte too many", fileCard("f", {{"sourceBookmark", base64Encode(oneMore)}}), kTooLarge},
      {"text longer than the largest", fileCard("f", {{"sourceBookmark", base64Encode(threeMore)}}),
       kDamaged},
      {"a line break inside", fileCard("f", {{"sourceBookmark", "QUJD\nRA=="}}), kDamaged},
      {"a line break after", fileCard("f", {{"sourceBookmark", "QUJD\n"}}), kDamaged},
      {"no padding", fileCard("f", {{"sourceBookmark", "QUI"}}), kDamaged},
      {"URL-safe alphabet", fileCard("f", {{"sourceBookmark", "-_-_"}}), kDamaged},
      {"not text", fileCard("f", {{"sourceBookmark", Json::array()}}), kDamaged},
      {"a memo", {{"id", "f"}, {"type", "text"}, {"title", "t"}, {"value", ""}}, kNoFileCard},
      {"a card without type", {{"id", "f"}, {"sourceBookmark", "QUJD"}}, kNoFileCard},
      {"a protected file card", placeholder("f", "file"),
       "보호된 파일의 원본 위치를 보려면 이 컴퓨터 인증이 필요해요."},
      {"a protected memo", placeholder("f", "text"), kNoFileCard},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StoreHarness harness;
    CardStore& store = harness.open(documentWith({c.card}));
    if (const char* const* error = std::get_if<const char*>(&c.result)) {
      expectUserFailure([&] { store.sourceBookmark("f"); }, *error);
      continue;
    }
    std::optional<Bytes> read;
    ASSERT_NO_THROW(read = plain(store.sourceBookmark("f")));
    if (const Bytes* expected = std::get_if<Bytes>(&c.result))
      EXPECT_EQ(read, *expected);
    else
      EXPECT_FALSE(read);
  }
  StoreHarness harness;
  // An unknown id gives the same message as a card that is not a file card.
  expectUserFailure([&] { harness.open(documentWith({fileCard("f")})).sourceBookmark("g"); },
                    kNoFileCard);
}

// Goes from refusals, through a save that fails on disk, to one that succeeds. The first two must
// leave document and folder as they were, so the last can start from the same state.
TEST(CardSourceBookmark, ReplacingIt) {
  // The file card is pinned so that the final comparison also shows its other fields survive the
  // replacement.
  const Json document =
      documentWith({fileCard("f", {{"sourceBookmark", "QUJD"}, {"pinned", true}}),
                    {{"id", "m"}, {"type", "text"}, {"title", "t"}, {"value", ""}},
                    placeholder("p", "file")});
  const Bytes largest(kMaxSourceBookmarkBytes, 1), tooLarge(kMaxSourceBookmarkBytes + 1, 1);
  // The row with "p" and the oversized bookmark fixes the order of the checks: size is refused
  // before protection is considered.
  struct Case {
    const char* id;
    const Bytes& bookmark;
    const char* error;
  } refusals[] = {
      {"m", largest, kNoFileCard},
      {"missing", largest, kNoFileCard},
      {"f", tooLarge, kTooLarge},
      {"p", tooLarge, kTooLarge},
      {"p", largest, "보호된 파일의 원본 위치를 변경하려면 이 컴퓨터 인증이 필요해요."},
  };
  for (const test::Writes writes : test::kBothWays) {
    SCOPED_TRACE(writes == test::Writes::inPlace ? "in place" : "on the storage queue");
    StoreHarness harness(writes);
    CardStore& store = harness.open(document);
    const auto files = harness.files();
    const auto replace = [&](const std::string& id, const Bytes& bookmark) {
      // Both write modes go through the done callback here, and a failed save has to come out of
      // replace as an exception for the checks below to see it.
      harness.complete(
          [&](StoreDone done) { store.setSourceBookmark(id, bookmark, nullptr, done); });
    };
    for (const auto& c : refusals) {
      expectUserFailure([&] { replace(c.id, c.bookmark); }, c.error);
      EXPECT_EQ(store.state(), document) << c.id;
    }
    EXPECT_EQ(harness.files(), files);

    // With the rename failing, the new document never takes the place of the old one. The state in
    // memory must then stay old too, or it would run ahead of the disk.
    harness.fileSystem().failAt("rename", EIO);
    EXPECT_THROW(replace("f", largest), Failure);
    EXPECT_EQ(store.state(), document);
    EXPECT_EQ(harness.files(), files);
    // Cleared before the next save, which has to reach the disk.
    harness.fileSystem().clear();

    replace("f", largest);
    Json expected = document;
    // Items keep the order of the document above, so index 0 is card "f".
    expected["privateContent"]["items"][0]["sourceBookmark"] = base64Encode(largest);
    EXPECT_EQ(harness.saved(), expected);
    EXPECT_EQ(store.state(), expected);
    EXPECT_EQ(plain(store.sourceBookmark("f")), largest);
  }
}

TEST(CardSourceBookmark, ABookmarkOfARealFileSurvivesTheStore) {
  StoreHarness harness;
  harness.open(documentWith({fileCard("f")}));
  // Placed beside the vault's folder, not in it, so the source is not one of the store's own
  // files.
  const std::filesystem::path source = harness.vault().directory().parent_path() / "원본.txt";
  std::ofstream(source) << "source";

  harness.store().setSourceBookmark("f", AttachmentSource::bookmark(source));
  // Opening a store on the saved document makes the bookmark pass through its stored base64 form
  // instead of being read from memory.
  CardStore& reopened = harness.open(harness.saved());
  const std::optional<Bytes> stored = plain(reopened.sourceBookmark("f"));
  ASSERT_TRUE(stored);
  const AttachmentSource::Resolved resolved = AttachmentSource::resolve(*stored);
  // Compared with the canonical path, because the temporary folder may itself be reached through a
  // symbolic link.
  EXPECT_EQ(resolved.url, std::filesystem::canonical(source));
  EXPECT_FALSE(resolved.stale);
}

} // namespace
} // namespace zindle::card_source_bookmark_test
