// The registries of card windows and read-lease sheets.
#include "windows/card_window_fixture.h"
#include "windows/card_window_registry.h"

#include <gtest/gtest.h>

namespace zindle::card_window_registry_test {
namespace {

using test::CardWindowFixture;
using test::fileCard;
using test::memo;

// A row's card is opened under the token "T", then closeChangedCards looks up the current card and
// decides from the two states. The rows show the rule: a deleted card closes, a change of the
// Boolean "protected" closes, and a changed, lost or gained fileID closes an unprotected card.
// Other edits, such as a new title, leave the window open.
TEST(CardWindowRegistryTest, ChangedCards) {
  struct Case {
    const char* name;
    Json opened;
    std::optional<std::optional<std::string>> attachment; // opened with
    std::optional<Json> current;                          // nothing: deleted
    bool closes;
  };
  const Json protectedFile = fileCard("A", true, "F1");
  Json flippedOn = fileCard("A", false, "F1");
  flippedOn["protected"] = true;
  Json numberOne = fileCard("A", false, "F1");
  // The number 1 is not the Boolean true, so the card counts as unprotected before and after, and
  // with fileID still "F1" nothing has changed.
  numberOne["protected"] = 1;
  Json otherFile = fileCard("A", false, "F2");
  Json noFile = fileCard("A", false, std::nullopt);
  Json retitled = fileCard("A", false, "F1");
  retitled["title"] = "새 제목";
  // The fileID goes from F1 to F2 while "protected" stays true. The same change closes an
  // unprotected window, so the fileID comparison must not apply to protected ones.
  Json protectedOtherFile = fileCard("A", true, "F2");
  const Case cases[] = {
      {"deleted", fileCard("A", false, "F1"), {}, std::nullopt, true},
      {"became protected", fileCard("A", false, "F1"), {}, flippedOn, true},
      {"stopped being protected", protectedFile, {}, fileCard("A", false, "F1"), true},
      {"protected as the number 1", fileCard("A", false, "F1"), {}, numberOne, false},
      {"protected stays when its file changes", protectedFile, {}, protectedOtherFile, false},
      {"fileID changed", fileCard("A", false, "F1"), {}, otherFile, true},
      {"fileID removed", fileCard("A", false, "F1"), {}, noFile, true},
      {"fileID gained", fileCard("A", false, std::nullopt), {}, fileCard("A", false, "F1"), true},
      {"title changed", fileCard("A", false, "F1"), {}, retitled, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture, registry and counter for each row keep one row's closing from being counted
    // in the next.
    CardWindowFixture f;
    CardWindowRegistry registry;
    int closed = 0;
    NativeCardWindow::Actions actions;
    actions.closed = [&] { ++closed; };
    const auto window = f.open(c.opened, false, false, std::nullopt, actions);
    registry.set("T", window);
    // The lookup is asked by card id "A", not by the token "T". An empty answer means the card was
    // deleted.
    registry.closeChangedCards([&](const std::string& id) -> std::optional<Json> {
      EXPECT_EQ(id, "A");
      return c.current;
    });
    EXPECT_EQ(registry.empty(), c.closes);
    EXPECT_EQ(closed, c.closes ? 1 : 0);
    EXPECT_EQ(f.view().closed, c.closes);
  }
}

TEST(CardWindowRegistryTest, BulkClosingUnregistersFirst) {
  CardWindowFixture f;
  CardWindowRegistry registry;
  std::vector<std::string> seen;
  // The token is captured by value because the closed action runs long after this helper has
  // returned, when its parameter is gone.
  const auto open = [&](const std::string& token, bool isProtected) {
    NativeCardWindow::Actions actions;
    actions.closed = [&, token] {
      // The presenter's clean-up: its own token is already gone.
      seen.push_back(token + (registry.removeValue(token) ? " found" : " gone") + " of " +
                     std::to_string(registry.size()));
    };
    registry.set(token, f.open(memo("A", isProtected), false, false, std::nullopt, actions));
  };
  open("P1", true);
  open("O1", false);
  open("P2", true);
  open("O2", false);
  EXPECT_TRUE(registry.hasProtectedWindows());
  ASSERT_EQ(registry.protectedWindows().size(), 2u);
  EXPECT_EQ(registry.protectedWindows()[0], registry.get("P1")) << "in the table's order";

  // Both protected windows must leave the table before the first closed action runs. With four
  // windows registered, P1 therefore already sees 2 left, the same as P2, and not 3.
  registry.closeProtected();
  EXPECT_EQ(seen, (std::vector<std::string>{"P1 gone of 2", "P2 gone of 2"}));
  EXPECT_FALSE(registry.hasProtectedWindows());

  seen.clear();
  // A token that is not registered is passed over, and O2 still closes, leaving O1 as the one
  // entry.
  registry.close({"O2", "unknown"});
  EXPECT_EQ(seen, std::vector<std::string>{"O2 gone of 1"});

  // Two windows of one card are told apart by their tokens.
  open("O3", false);
  seen.clear();
  registry.closeAll();
  EXPECT_EQ(seen, (std::vector<std::string>{"O1 gone of 0", "O3 gone of 0"}));
  // Closing an empty registry, or a token closed earlier, runs no closed action again, so the
  // count stays at 2.
  registry.closeAll();
  registry.closeProtected();
  registry.close({"O1"});
  EXPECT_EQ(seen.size(), 2u);
}

TEST(CardWindowRegistryTest, KeyedAccess) {
  CardWindowFixture f;
  CardWindowRegistry registry;
  const auto first = f.open(memo("A"));
  const auto second = f.open(memo("A"));
  registry.set("T", first);
  // Setting a token that is in use replaces its window, so the size stays 1 and get returns the
  // second one.
  registry.set("T", second);
  EXPECT_EQ(registry.size(), 1u);
  EXPECT_EQ(registry.get("T"), second);
  // After a null is set, both get and removeValue answer null for the token.
  registry.set("T", nullptr);
  EXPECT_EQ(registry.get("T"), nullptr);
  EXPECT_EQ(registry.removeValue("T"), nullptr);
}

TEST(ProtectedSheetRegistryTest, RegisterConsumeCancel) {
  test::FakeSheets sheets;
  // The two sheets hang on different parents, yet they can be grouped under one lease.
  struct Parent : SheetParent {
  } one, two;
  ProtectedSheetRegistry registry;
  const auto a = sheets.beginSavePanel(one, {}, nullptr);
  const auto b = sheets.beginOpenPanel(two, {}, nullptr);

  registry.registerSheet(a, std::nullopt);
  EXPECT_TRUE(registry.sheets().empty()) << "without a lease there is nothing to end";
  registry.registerSheet(a, "L");
  // Registering the same sheet twice under a lease keeps one entry: a, a and b make 2, not 3.
  registry.registerSheet(a, "L");
  registry.registerSheet(b, "L");
  ASSERT_EQ(registry.sheets().at("L").size(), 2u);

  // A sheet without a lease is always free to be handled, and this call leaves the entry under "L"
  // alone, as the next line still finds it.
  EXPECT_TRUE(registry.consume(a, std::nullopt));
  EXPECT_TRUE(registry.consume(a, "L"));
  // The first consume took the entry, so a second answer from the same sheet is refused.
  EXPECT_FALSE(registry.consume(a, "L"));
  EXPECT_TRUE(registry.consume(b, "L"));
  EXPECT_TRUE(registry.sheets().empty()) << "an emptied lease leaves the table";

  registry.registerSheet(a, "M");
  // Cancelling takes the lease out of the table and hands back its sheets, so the caller can end
  // them.
  const auto cancelled = registry.cancel("M");
  EXPECT_EQ(cancelled, std::vector<std::shared_ptr<Sheet>>{a});
  EXPECT_FALSE(registry.consume(a, "M")) << "its late answer finds it ended";
  EXPECT_TRUE(registry.cancel("none").empty());
}

} // namespace
} // namespace zindle::card_window_registry_test
