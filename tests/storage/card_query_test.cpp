/*
 * Checks CardQuery::matches on five fixed cards, first by group selection with a blank query, then
 * by search text. Each test walks a table of cases and compares the returned bool with the row's
 * expectation. The matcher takes a card as plain Json, so no vault or store is opened here.
 */
#include "storage/card_query.h"

#include <gtest/gtest.h>

namespace zindle::card_query_test {
namespace {

const Json kMenu = {{"id", "menu"},
                    {"type", "text"},
                    {"title", "Menu"},
                    {"value", "Caf\u00e9 latte"},
                    {"groupID", "G1"}};
const Json kNotes = {{"id", "notes"}, {"type", "text"}, {"title", "Notes x"}, {"value", "y more"}};
const Json kBank = {
    {"id", "bank"}, {"type", "text"}, {"title", "Bank"}, {"protected", true}, {"groupID", "G2"}};
const Json kContract = {{"id", "contract"},
                        {"type", "file"},
                        {"title", "Contract"},
                        {"value", "\uACC4\uC57D\uC11C.PDF"}};
// Each field has a JSON type the matcher does not expect. Such a card must still be listed as
// ungrouped, and a search for "5" must not find its numeric title.
const Json kOdd = {{"id", 3}, {"title", 5}, {"value", {1}}, {"groupID", 7}, {"protected", "true"}};

// The selection "" keeps cards without a text groupID, which includes the one holding 7. Group ids
// compare exactly, so "g1" and "ALL" keep nothing. A query of spaces, tabs, U+3000 and U+00A0
// counts as blank.
TEST(CardQuery, BlankQueriesFilterByGroup) {
  struct Case {
    std::string group, query;
    // Positions follow the card array in the loop below, so a new card needs a flag at the same
    // place in each row.
    std::vector<bool> kept; // menu, notes, bank, contract, odd
  } cases[] = {
      {"all", "", {true, true, true, true, true}},
      {"", "", {false, true, false, true, true}},
      {"G1", "", {true, false, false, false, false}},
      {"g1", "", {false, false, false, false, false}},
      {"G2", " \t\n\u3000\u00a0", {false, false, true, false, false}},
      {"ALL", "", {false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    std::vector<bool> kept;
    for (const Json* card : {&kMenu, &kNotes, &kBank, &kContract, &kOdd})
      kept.push_back(CardQuery::matches(*card, c.group, c.query));
    EXPECT_EQ(kept, c.kept) << c.group << " / " << c.query;
  }
}

TEST(CardQuery, SearchFoldsCaseAndDiacriticsAndNeedsEveryWord) {
  struct Case {
    const Json& card;
    std::string query;
    // Decrypted text handed in by the caller. "bank 1234" finds one word in the title and the
    // other here.
    std::optional<std::string> revealed;
    bool matches;
  } cases[] = {
      {kMenu, "CAFE menu", {}, true},
      {kMenu, "latte\tMEN\u3000", {}, true},
      {kMenu, "Cafe\u0301", {}, true},
      {kMenu, "caf af\u00c9", {}, true}, // tokens may overlap
      {kMenu, "menu tea", {}, false},
      {kMenu, "menucafe", {}, false},
      {kNotes, "xy", {}, false}, // the joining space is part of the text
      {kNotes, "x y", {}, true},
      {kNotes, "more", "more", true},
      {kNotes, "secret", "secret", false}, // revealed content counts only for protected cards
      {kContract, "\uACC4\uC57D pdf", {}, true},
      {kBank, "bank", {}, true},
      {kBank, "pin", {}, false},
      {kBank, "pin", "PIN 1234", true},
      {kBank, "bank 1234", "PIN 1234", true},
      {kOdd, "5", {}, false},
  };
  for (const auto& c : cases) {
    // The view borrows from the case's own string, which outlives the call.
    const std::optional<std::string_view> revealed =
        c.revealed ? std::optional<std::string_view>(*c.revealed) : std::nullopt;
    // A search covers every group, whatever the selection.
    for (const char* group : {"all", "", "G9"})
      EXPECT_EQ(CardQuery::matches(c.card, group, c.query, revealed), c.matches)
          << c.card.dump() << " / " << c.query << " / " << group;
  }
}

} // namespace
} // namespace zindle::card_query_test
