/*
 * Checks how a copy request is cut down to part of a memo. The request gives a text with a start
 * and an end, and MemoCopySelection first turns the two numbers into offsets, then accepts the
 * part if it is exactly what the memo holds there. Offsets count UTF-16 units, so an emoji outside
 * the basic plane takes two. A missing selection stands for the whole memo, whereas a selection
 * that does not fit is refused with one and the same message and never adjusted.
 */
#include "cards/memo_selection.h"

#include "support/store_harness.h"

#include <gtest/gtest.h>

#include <limits>

namespace zindle::memo_selection_test {
namespace {

using test::expectUserFailure;

// The offsets are taken as Json rather than as integers, so that the refusal table can pass
// fractions, strings, Booleans and null through the same helper.
Json selection(const std::string& text, Json start, Json end) {
  return {{"text", text}, {"start", std::move(start)}, {"end", std::move(end)}};
}

TEST(MemoCopySelection, WithoutASelectionTheWholeMemo) {
  // A null pointer means that the request had no selection at all. A selection that is present but
  // holds JSON null is another matter and is refused further down.
  EXPECT_EQ(MemoCopySelection::text("", nullptr), "");
  EXPECT_EQ(MemoCopySelection::text("우유\n계란 😀", nullptr), "우유\n계란 😀");
}

TEST(MemoCopySelection, OffsetsAreWholeNumbersInTheSigned64BitRange) {
  struct Case {
    const char* name;
    Json value;
    std::optional<std::int64_t> offset;
  };
  // The limits are not symmetric. -2^63 is a power of two, so a double holds it exactly and it is
  // accepted. 2^63 - 1 has no exact double and rounds to 2^63, one past the range, so it is
  // refused although it fits a signed 64-bit integer.
  const std::vector<Case> cases = {
      {"integer", 2, 2},
      {"whole double", 2.0, 2},
      {"negative zero", -0.0, 0},
      {"fraction", 2.5, std::nullopt},
      {"string", "2", std::nullopt},
      {"true", true, std::nullopt},
      {"false", false, std::nullopt},
      {"null", nullptr, std::nullopt},
      {"infinite", std::numeric_limits<double>::infinity(), std::nullopt},
      {"-2^63", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()},
      {"2^63 as unsigned", std::uint64_t{1} << 63, std::nullopt},
      {"2^63 as double", 9223372036854775808.0, std::nullopt},
      {"2^63 - 1, which a double rounds up to 2^63", std::numeric_limits<std::int64_t>::max(),
       std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MemoCopySelection::offset(&c.value), c.offset) << c.name;
  EXPECT_EQ(MemoCopySelection::offset(nullptr), std::nullopt) << "missing";
}

TEST(MemoCopySelection, AcceptsExactlyTheSelectedPart) {
  struct Case {
    const char* name;
    std::string memo;
    Json selection;
    std::string expected;
  };
  // In "a😀b" the letter a is unit 0, the emoji units 1 and 2, and b unit 3, so the emoji alone is
  // 1 to 3. A cut between a letter and its combining mark is allowed, since both are whole code
  // points: in "Cafe" plus U+0301 the mark is unit 4, and 0 to 4 leaves it out.
  const std::vector<Case> cases = {
      {"integer offsets", "가나다라", selection("다라", 2, 4), "다라"},
      {"whole doubles", "가나다라", selection("나", 1.0, 2.0), "나"},
      {"the whole memo", "가나다라", selection("가나다라", 0, 4), "가나다라"},
      {"a surrogate pair whole", "a😀b", selection("😀", 1, 3), "😀"},
      {"a pair at the very end", "ab😀", selection("b😀", 1, 4), "b😀"},
      {"ending before a combining mark", "Cafe\u0301", selection("Cafe", 0, 4), "Cafe"},
      {"keys in another order", "abc", Json{{"end", 3}, {"text", "bc"}, {"start", 1}}, "bc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MemoCopySelection::text(c.memo, &c.selection), c.expected) << c.name;
}

TEST(MemoCopySelection, RefusesEverySelectionThatDoesNotFitTheMemo) {
  const std::string memo = "가나다라";
  struct Case {
    const char* name;
    std::string memo;
    Json selection;
  };
  // Several rows have a text that a lenient comparison would let through. A cut inside a surrogate
  // pair comes with U+FFFD, which a decoder might put in place of the broken half. The composed
  // and decomposed spellings of "é" look alike but differ in units, four against five for the
  // word. The ill-formed memo is split into two literals because "\xffb" would be read as a
  // single, longer hex escape.
  const std::vector<Case> cases = {
      {"null", memo, nullptr},
      {"an array", memo, Json::array({"다라", 2, 4})},
      {"a string", memo, "다라"},
      {"an extra key", memo, {{"text", "다라"}, {"start", 2}, {"end", 4}, {"leaseID", "L"}}},
      {"no text", memo, {{"start", 2}, {"end", 4}}},
      {"no start", memo, {{"text", "다라"}, {"end", 4}}},
      {"a fourth key in place of start", memo, {{"text", "다라"}, {"begin", 2}, {"end", 4}}},
      {"text not a string", memo, {{"text", 7}, {"start", 2}, {"end", 4}}},
      {"start 2.5", memo, selection("다라", 2.5, 4)},
      {"start \"2\"", memo, selection("다라", "2", 4)},
      {"start true", memo, selection("나", true, 2)},
      {"start null", memo, selection("다라", nullptr, 4)},
      {"end 2^63", memo, selection("다라", 2, std::uint64_t{1} << 63)},
      {"empty", memo, selection("", 2, 2)},
      {"reversed", memo, selection("다라", 4, 2)},
      {"negative start", memo, selection("가", -1, 1)},
      {"end past the memo", memo, selection("라", 3, 5)},
      {"an empty memo", "", selection("", 0, 0)},
      {"starting on a low surrogate", "a😀b", selection("\ufffdb", 2, 4)},
      {"ending inside a pair", "a😀b", selection("a\ufffd", 0, 2)},
      {"text that differs", memo, selection("다마", 2, 4)},
      {"text in another case", "abc", selection("BC", 1, 3)},
      {"decomposed text over a precomposed memo", "Caf\u00e9", selection("Cafe\u0301", 0, 4)},
      {"precomposed text over a decomposed memo", "Cafe\u0301", selection("Caf\u00e9", 0, 5)},
      {"text with white space around it", memo, selection(" 다라", 2, 4)},
      {"an ill-formed memo through a replacement character",
       "a\xff"
       "b",
       selection("\ufffd", 1, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The message is the same for every row, so a caller cannot tell a malformed request from a
    // memo that has changed since the selection was made.
    expectUserFailure([&] { MemoCopySelection::text(c.memo, &c.selection); },
                      kSelectionChangedText);
  }
}

} // namespace
} // namespace zindle::memo_selection_test
