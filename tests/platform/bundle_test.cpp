#include "platform/bundle.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace zindle::bundle_test {
namespace {

namespace fs = std::filesystem;

TEST(Bundle, ResourcesAreFoundInstalledThenInTheSourceTree) {
  test::TempDir temp;
  const fs::path prefix = temp / "prefix";
  const fs::path installed = prefix / "share/zindle";
  const fs::path source = temp / "src/resources";
  const fs::path installedProgram = prefix / "bin/zindle";
  const fs::path buildProgram = temp / "build/release/zindle";

  struct Case {
    std::string name;
    fs::path program;
    bool installedExists;
    bool sourceExists;
    fs::path expected;
  };
  const std::vector<Case> cases = {
      {"installed", installedProgram, true, true, installed},
      {"build tree", buildProgram, false, true, source},
      {"installed without resources", installedProgram, false, true, source},
      {"nothing anywhere", installedProgram, false, false, installed},
      {"build tree, nothing anywhere", buildProgram, false, false, source},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(temp / "prefix");
    fs::remove_all(temp / "src");
    if (c.installedExists)
      fs::create_directories(installed);
    if (c.sourceExists)
      fs::create_directories(source);
    EXPECT_EQ(resolveResourcesDirectory(c.program, "bin", "share/zindle", source), c.expected);
  }
}

} // namespace
} // namespace zindle::bundle_test
