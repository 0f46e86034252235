/*
 * Checks the helpers of the unicode namespace on UTF-8 text: normalization, conversion to and from
 * UTF-16, trimming, counting what a reader sees as characters, detecting control characters,
 * folding, and splitting at white space. Most tests walk a table of inputs with expected results
 * and print the input on failure, so a new case is usually one more row. The shared strings give
 * several tests the same decomposed input, whose bytes differ from the composed spelling though
 * the text is the same.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

namespace zindle::unicode_test {
namespace {

// Six bytes, an e followed by the two bytes of the combining acute accent; the composed spelling
// below has five, so comparing bytes would tell them apart.
const std::string kDecomposedCafe = "Cafe\u0301";
const std::string kComposedCafe = "Caf\u00e9";
const std::string kJamo = "\u1112\u1161\u11ab"; // 한 as three conjoining jamo

TEST(Unicode, NormalizationAndCanonicalEquality) {
  EXPECT_EQ(unicode::nfc(kDecomposedCafe), kComposedCafe);
  EXPECT_EQ(unicode::nfc(kJamo), "한");
  EXPECT_EQ(unicode::nfc("plain ascii"), "plain ascii");
  // Text already composed comes back unchanged, so normalizing twice gives the same as once.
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

TEST(Unicode, Utf16CodeUnits) {
  // The emoji lies above U+FFFF and takes two units: 0x1F600 - 0x10000 = 0xF600, whose upper ten
  // bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
  EXPECT_EQ(unicode::toUtf16("a😀한"), (std::u16string{u'a', 0xD83D, 0xDE00, u'한'}));
  EXPECT_EQ(unicode::fromUtf16(u"a\U0001F600한"), "a😀한");
  EXPECT_EQ(unicode::toUtf16(""), u"");
  // Nothing ill-formed crosses the boundary: it reads as U+FFFD either way.
  EXPECT_EQ(unicode::toUtf16("a\xff"), u"a\uFFFD");
  // Half a surrogate pair has no UTF-8 form. A high half at the end of the text and, below, a low
  // half with nothing before it each turn into one U+FFFD, and the valid neighbour survives.
  EXPECT_EQ(unicode::fromUtf16(std::u16string{u'a', 0xD83D}), "a\uFFFD");
  EXPECT_EQ(unicode::fromUtf16(std::u16string{0xDE00, u'b'}), "\uFFFDb");
  // The count agrees with the conversion, ill-formed bytes included.
  for (const char* text : {"", "a😀한", "a\xff", "\xf0\x9f\x98", "😀😀"})
    EXPECT_EQ(unicode::utf16Length(text), unicode::toUtf16(text).size()) << text;
}

// Only the two ends are trimmed, so the double space inside "a  b" stays. White space is meant in
// the Unicode sense: ideographic and no-break spaces, U+0085 and the line and paragraph separators
// go as well.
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

// Counts grapheme clusters, not bytes or code points: the family is five code points, three people
// and two joiners, yet counts as 1, and CR LF is one character, so "a\r\nb" gives 3.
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
    // Held as a std::string because one row has an embedded NUL and passes its length 3; a bare
    // literal would end after the a and lose the character being tested.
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
    // The wider check also answers true for whatever the narrower one does, ill-formed bytes
    // included, and adds format characters such as the joiner, U+202E and the soft hyphen.
    EXPECT_EQ(unicode::hasControlOrFormatCharacter(c.text), c.controlOrFormat) << c.text;
    // Validity is expected for all rows but the two named here, so another ill-formed row has to
    // be named here too.
    EXPECT_EQ(unicode::isValidUtf8(c.text), c.text != "ill\xc3" && c.text != "\xed\xa0\x80");
  }
}

// Both sides are folded and compared with each other, so the rows fix which spellings meet and not
// what they fold to. Straße and STRASSE meet because ß folds to ss.
TEST(Unicode, CaseFoldedComparisonFoldsCaseOnly) {
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {"Work", "work", true},
      {"CAF\u00c9", "caf\u00e9", true},
      {kDecomposedCafe, "caf\u00e9", true}, // normalized before folding
      {"Stra\u00dfe", "STRASSE", true},     // full folding
      {"\u0130", "i\u0307", true},          // not the Turkic folding
      {"\u01f0", "J\u030c", true},          // folding decomposes, NFC composes again
      {"Cafe", kComposedCafe, false},       // diacritics stay
      {"\uff37ork", "work", false},         // width stays
      {"\u0131", "I", false},
      {"\uADF8\uB8F9", "\uADF8\uB8F9", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unicode::caseFolded(c.a) == unicode::caseFolded(c.b), c.same) << c.a << " " << c.b;
}

// Here the folded text itself is fixed. Marks are dropped along with case, so É becomes e, but
// Hangul must come out composed: the three jamo return as the one syllable U+D55C.
TEST(Unicode, SearchFoldingDropsCaseAndDiacritics) {
  struct Case {
    std::string text, folded;
  } cases[] = {
      {"Menu", "menu"},
      {"CAF\u00c9", "cafe"},
      {kDecomposedCafe, "cafe"},
      {"\u0130stanbul", "istanbul"},
      {"Stra\u00dfe", "strasse"},
      {"\u00c5ngstr\u00f6m", "angstrom"},
      {"\uff23af\u00e9", "\uff43afe"},                // width stays
      {kJamo + "\uAD6D\uC5B4", "\uD55C\uAD6D\uC5B4"}, // Hangul keeps its syllables
  };
  for (const auto& c : cases)
    EXPECT_EQ(unicode::searchFolded(c.text), c.folded) << c.text;
}

// Neighbouring separators never produce an empty run: "  CAFE   menu " gives two runs, and text
// made only of white space gives none. The runs keep their case.
TEST(Unicode, WhiteSpaceSeparatedRuns) {
  using Runs = std::vector<std::string_view>;
  struct Case {
    std::string text;
    Runs runs;
  } cases[] = {
      {"", {}},
      {" \t\r\n\u3000\u00a0", {}},
      {"cafe", {"cafe"}},
      {"  CAFE   menu ", {"CAFE", "menu"}},
      {"a\tb\nc\u3000d\u00a0e\u2028f\u205fg", {"a", "b", "c", "d", "e", "f", "g"}},
      {"zero\u200bwidth", {"zero\u200bwidth"}}, // a zero width space is not white space
  };
  for (const auto& c : cases)
    EXPECT_EQ(unicode::whiteSpaceSeparated(c.text), c.runs) << c.text;
}

} // namespace
} // namespace zindle::unicode_test
