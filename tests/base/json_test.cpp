#include "base/json.h"

#include "base/failure.h"
#include "base/revealed_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace zindle::json_test {
namespace {

// Texts kept for unchanged values are reused only for values with the same text.
TEST(IdenticalJson, HoldsOnlyForValuesWithTheSameText) {
  const struct {
    Json a, b;
    bool identical;
  } cases[] = {
      {Json{{"a", 1}, {"b", {1, "x"}}}, Json{{"b", {1, "x"}}, {"a", 1}}, true},
      {1, 1.0, false},
      {0.0, -0.0, false},
      {Json::array({1, 2}), Json::array({2, 1}), false},
      {Json{{"a", nullptr}}, Json{{"b", nullptr}}, false},
      {Json{{"a", "é"}}, Json{{"a", "e\u0301"}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(identicalJson(c.a, c.b), c.identical) << c.a << " " << c.b;
    EXPECT_EQ(toJsonText(c.a) == toJsonText(c.b), c.identical) << c.a << " " << c.b;
  }
}

TEST(AppendObjectText, PutsTheGivenValueAtItsSortedPlace) {
  const auto written = [](const Json& object, std::string_view key) {
    std::string out = "<";
    appendObjectText(out, object, key, [](std::string& text) { text += "[1,2]"; });
    return out;
  };
  // Appended rather than `"<" + text`, which GCC 12 at -O3 takes for an overlapping copy.
  const auto expected = [](const Json& object) {
    std::string out = "<";
    out += toJsonText(object);
    return out;
  };
  const Json object = {{"b", 1}, {"d", "x"}};
  EXPECT_EQ(written(object, "a"), expected({{"a", {1, 2}}, {"b", 1}, {"d", "x"}}));
  EXPECT_EQ(written(object, "c"), expected({{"b", 1}, {"c", {1, 2}}, {"d", "x"}}));
  EXPECT_EQ(written(object, "d"), expected({{"b", 1}, {"d", {1, 2}}}));
  EXPECT_EQ(written(object, "z"), expected({{"b", 1}, {"d", "x"}, {"z", {1, 2}}}));
  EXPECT_EQ(written(Json::object(), "k"), "<{\"k\":[1,2]}");
}

// Revealed text is read by a parser of our own; it must take and refuse what
// parseJson (nlohmann's parser behind a depth check) takes and refuses, and build the
// same values.
TEST(ParseRevealedJson, AgreesWithTheGeneralParser) {
  const std::string texts[] = {
      // taken
      R"({"b":[1,-2,3.5,-0,-0.0,1e2,1E-2,0.5e+1,true,false,null],"a":{"":""}})",
      " \t\r\n[ 1 , [ ] , { } ]\n",
      "\xEF\xBB\xBF{\"bom\":1}",
      R"("\" \\ \/ \b \f \n \r \t \u0000 \u00e9 \u20AC \uD83D\uDE00")",
      "\"é € 😀 \xF4\x8F\xBF\xBF\"",
      R"({"k":1,"k":2})",
      R"({"k":"first","k":{"k":"second"},"j":[]})",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "1e-400",
      "4.9406564584124654e-324",
      "0.1",
      "123456789012345678901234567890.5e-10",
      // refused
      "",
      " ",
      "{",
      "[1,]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{1:2}",
      "[1 2]",
      "01",
      "-",
      "1.",
      ".5",
      "1e",
      "+1",
      "1e400",
      "-1e400",
      "tru",
      "nul",
      "[true false]",
      "\"unterminated",
      "\"a\tb\"",
      "\"\\x\"",
      "\"\\u12\"",
      "\"\\uD800\"",
      "\"\\uDC00\"",
      "\"\\uD800\\u0041\"",
      "\"\xC0\x80\"",
      "\"\xE0\x80\x80\"",
      "\"\xED\xA0\x80\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xF5\x80\x80\x80\"",
      "\"\xC3\"",
      "\"\xE2\x82\"",
      "\"\x80\"",
      "[1]]",
      "{} {}",
      "\xEF\xBB",
      std::string("\"a\0b\"", 5),
      std::string("[1]\0", 4),
      // after a NUL byte both stop reading, however deep what follows nests
      std::string("[1]\0", 4) + std::string(kMaxJsonDepth + 1, '['),
      std::string("{\"a\":[]}\0", 9) + std::string(kMaxJsonDepth + 1, '{') + "\"",
      // a member name must open with its quote
      "{a\":1}",
      "{\"a\":1,b\":2}",
      "{ a\":1}",
      "{\"a\":{b\":2}}",
      "{:1}",
      std::string("\0", 1),
      std::string("[\0]", 3),
      std::string(kMaxJsonDepth + 1, '[') + std::string("\0", 1),
  };
  for (const std::string& text : texts) {
    std::optional<Json> expected;
    try {
      expected = parseJson(text);
    } catch (const Failure&) {
    }
    try {
      const Json parsed = parseRevealedJson(text);
      ASSERT_TRUE(expected) << "taken: " << text;
      EXPECT_TRUE(identicalJson(parsed, *expected)) << text << " read as " << parsed;
    } catch (const Failure& failure) {
      EXPECT_FALSE(expected) << "refused: " << text;
      EXPECT_EQ(failure.code(), 3840);
    }
  }
}

// No parse builds a value deeper than the bound, and nothing that walks a value
// recurses, so a hostile depth costs a refusal, not the stack.
TEST(JsonDepth, IsBoundedOnParseAndWalkedWithoutRecursion) {
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  const std::function<Json(std::string_view)> parsers[] = {parseJson, parseRevealedJson};
  for (const auto& parse : parsers) {
    EXPECT_TRUE(jsonNestedDeeperThan(parse(nested(kMaxJsonDepth)), kMaxJsonDepth - 1));
    for (const std::size_t depth : {kMaxJsonDepth + 1, std::size_t{300'000}})
      EXPECT_THROW(parse(nested(depth)), Failure) << depth;
  }

  // Built by moves: a copy would recurse in the library itself.
  const auto built = [] {
    Json deep = "leaf";
    for (int level = 0; level < 300'000; ++level) {
      Json outer = Json::object();
      if (level % 2) {
        outer = Json::array();
        outer.push_back(std::move(deep));
      } else {
        outer["k"] = std::move(deep);
      }
      deep = std::move(outer);
    }
    return deep;
  };
  Json deep = built();
  EXPECT_TRUE(identicalJson(deep, built()));
  wipeJson(deep);
  EXPECT_TRUE(deep.is_null());
}

} // namespace
} // namespace zindle::json_test
