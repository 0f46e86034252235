#include "cardlist/native_card_reorder.h"

#include <gtest/gtest.h>

namespace zindle::native_card_reorder_test {
namespace {

using Ids = std::vector<std::string>;

// Two pinned cards, then three, each row 100 high with its midpoint at 50, 150, ...
const std::vector<NativeReorderCard> kCards = {
    {"p1", true, 50}, {"p2", true, 150}, {"a", false, 250}, {"b", false, 350}, {"c", false, 450}};

TEST(NativeCardReorder, DropsStayInTheirBlock) {
  struct Case {
    std::string moved;
    double dropY;
    std::optional<Ids> order;
  };
  const std::vector<Case> cases = {
      {"p1", 120, Ids{"p1", "p2", "a", "b", "c"}},  // where it is
      {"p1", 1000, Ids{"p2", "p1", "a", "b", "c"}}, // far below: end of the pinned block
      {"c", -10, Ids{"p1", "p2", "c", "a", "b"}},   // above all: start of the unpinned
      {"a", 400, Ids{"p1", "p2", "b", "a", "c"}},
      {"a", 1000, Ids{"p1", "p2", "b", "c", "a"}},
      {"gone", 10, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nativeCardOrderAfterDrop(kCards, c.moved, c.dropY), c.order)
        << c.moved << " at " << c.dropY;
}

TEST(NativeCardReorder, TheOnlyCardOfItsKindCannotMove) {
  const std::vector<NativeReorderCard> cards = {{"p", true, 50}, {"a", false, 150}};
  EXPECT_EQ(nativeCardOrderAfterDrop(cards, "p", 500), std::nullopt);
  // A card without a row counts as midpoint 0.
  const std::vector<NativeReorderCard> rowless = {{"a", false, 0}, {"b", false, 0}};
  EXPECT_EQ(nativeCardOrderAfterDrop(rowless, "b", -1), (Ids{"b", "a"}));
  EXPECT_EQ(nativeCardOrderAfterDrop(rowless, "b", 0), (Ids{"a", "b"}));
}

TEST(NativeCardReorder, ArrowKeysSwapNeighboursOfTheSameKind) {
  struct Case {
    std::string id;
    int delta;
    std::optional<Ids> order;
  };
  const std::vector<Case> cases = {
      {"p1", -1, std::nullopt}, // first
      {"c", 1, std::nullopt},   // last
      {"p2", 1, std::nullopt},  // across the boundary
      {"a", -1, std::nullopt},
      {"p1", 1, Ids{"p2", "p1", "a", "b", "c"}},
      {"b", -1, Ids{"p1", "p2", "b", "a", "c"}},
      {"gone", 1, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nativeCardOrderAfterKey(kCards, c.id, c.delta), c.order) << c.id << c.delta;
}

} // namespace
} // namespace zindle::native_card_reorder_test
