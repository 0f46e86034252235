#include "base/unicode.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

const std::string kDecomposedCafe = "Cafe\u0301";
const std::string kComposedCafe = "Caf\u00e9";
const std::string kJamo = "\u1112\u1161\u11ab"; // 한 as three conjoining jamo

TEST(Unicode, NormalizationAndCanonicalEquality) {
  EXPECT_EQ(unicode::nfc(kDecomposedCafe), kComposedCafe);
  EXPECT_EQ(unicode::nfc(kJamo), "한");
  EXPECT_EQ(unicode::nfc("plain ascii"), "plain ascii");
  EXPECT_EQ(unicode::nfc(kComposedCafe), kComposedCafe);

  EXPECT_TRUE(unicode::canonicallyEqual(kDecomposedCafe, kComposedCafe));
  EXPECT_TRUE(unicode::canonicallyEqual(kJamo, "한"));
  EXPECT_FALSE(unicode::canonicallyEqual("card", "Card")) << "case-sensitive";
  EXPECT_FALSE(unicode::canonicallyEqual(kComposedCafe, "Cafe"));
  // Ill-formed text is equal only to itself, never through a replacement character.
  EXPECT_TRUE(unicode::canonicallyEqual("a\xff", "a\xff"));
  EXPECT_FALSE(unicode::canonicallyEqual("a\xff", "a\xfe"));
  EXPECT_FALSE(unicode::canonicallyEqual("a\xff", "a\ufffd"));
}

TEST(Unicode, TrimmingWhiteSpaceAndLineBreaks) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"", ""},
      {"  \t\n", ""},
      {" a  b \r\n", "a  b"},
      {"\u3000\u00a0\u2028\u0085제목\u2029\u205f", "제목"},
      {"\u200bword\u200b", "\u200bword\u200b"}, // zero width space is not white space
      {"x", "x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unicode::trimmed(c.text), c.expected) << c.text;
}

TEST(Unicode, UserPerceivedCharacters) {
  struct Case {
    std::string text;
    std::size_t count;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\r\nb", 3},
      {kDecomposedCafe, 4},
      {kJamo, 1},
      {"한국어", 3},
      {"\U0001F1F0\U0001F1F7", 1},                       // a flag
      {"\U0001F468\u200d\U0001F469\u200d\U0001F467", 1}, // a family joined by ZWJ
      {"\U0001F44D\U0001F3FD!", 2},                      // skin tone modifier
  };
  for (const auto& c : cases)
    EXPECT_EQ(unicode::characterCount(c.text), c.count) << c.text;
}

TEST(Unicode, ControlAndFormatCharacters) {
  struct Case {
    std::string text;
    bool control, controlOrFormat;
  } cases[] = {
      {"plain 한글 é", false, false},
      {std::string("a\0b", 3), true, true},
      {"tab\there", true, true},
      {"line\nbreak", true, true},
      {"del\x7f", true, true},
      {"next\u0085line", true, true},
      {"zero\u200dwidth joiner", false, true},
      {"right\u202eto left", false, true},
      {"soft\u00adhyphen", false, true},
      {"ill\xc3", true, true},
      {"\xed\xa0\x80", true, true}, // an encoded surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unicode::hasControlCharacter(c.text), c.control) << c.text;
    EXPECT_EQ(unicode::hasControlOrFormatCharacter(c.text), c.controlOrFormat) << c.text;
    EXPECT_EQ(unicode::isValidUtf8(c.text), c.text != "ill\xc3" && c.text != "\xed\xa0\x80");
  }
}

} // namespace
} // namespace zindle
