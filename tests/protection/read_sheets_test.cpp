// The sheets opened under each read lease: registered, answered, cancelled.
#include "protection/read_sheets.h"
#include "support/fake_sheets.h"

#include <gtest/gtest.h>

namespace zindle::read_sheets_test {
namespace {

TEST(ProtectedSheetRegistryTest, RegisterConsumeCancel) {
  test::FakeSheets sheets;
  struct Parent : SheetParent {
  } one, two;
  ProtectedSheetRegistry registry;
  const auto a = sheets.beginSavePanel(one, {}, nullptr);
  const auto b = sheets.beginOpenPanel(two, {}, nullptr);

  // Without a lease the call stores nothing, not even an entry under an empty name.
  registry.registerSheet(a, std::nullopt);
  EXPECT_TRUE(registry.sheets().empty()) << "without a lease there is nothing to end";
  registry.registerSheet(a, "L");
  // Registering a twice under one lease must not add a second entry. With b the lease holds 2
  // sheets, not 3, and one consume is later enough to remove a.
  registry.registerSheet(a, "L");
  registry.registerSheet(b, "L");
  ASSERT_EQ(registry.sheets().at("L").size(), 2u);

  // With no lease the answer is true although nothing was recorded, and the entry for a under "L"
  // stays for the next line to consume.
  EXPECT_TRUE(registry.consume(a, std::nullopt));
  EXPECT_TRUE(registry.consume(a, "L"));
  EXPECT_FALSE(registry.consume(a, "L"));
  EXPECT_TRUE(registry.consume(b, "L"));
  EXPECT_TRUE(registry.sheets().empty()) << "an emptied lease leaves the table";

  registry.registerSheet(a, "M");
  // cancel returns the sheets it took out, so the caller still has them once the lease is gone
  // from the table.
  const auto cancelled = registry.cancel("M");
  EXPECT_EQ(cancelled, std::vector<std::shared_ptr<Sheet>>{a});
  EXPECT_FALSE(registry.consume(a, "M")) << "its late answer finds it ended";
  EXPECT_TRUE(registry.cancel("none").empty());
}

} // namespace
} // namespace zindle::read_sheets_test
