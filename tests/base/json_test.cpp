#include "base/json.h"

#include <gtest/gtest.h>

namespace zindle {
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
  const Json object = {{"b", 1}, {"d", "x"}};
  EXPECT_EQ(written(object, "a"), "<" + toJsonText({{"a", {1, 2}}, {"b", 1}, {"d", "x"}}));
  EXPECT_EQ(written(object, "c"), "<" + toJsonText({{"b", 1}, {"c", {1, 2}}, {"d", "x"}}));
  EXPECT_EQ(written(object, "d"), "<" + toJsonText({{"b", 1}, {"d", {1, 2}}}));
  EXPECT_EQ(written(object, "z"), "<" + toJsonText({{"b", 1}, {"d", "x"}, {"z", {1, 2}}}));
  EXPECT_EQ(written(Json::object(), "k"), "<{\"k\":[1,2]}");
}

} // namespace
} // namespace zindle
