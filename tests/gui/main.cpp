// The desktop tests are one program. `--source=<file>.cpp` runs only the tests that
// file defines, which is how CTest runs them: each file's tests in a process of their
// own, since each sets up GTK, the display and the session the way it needs. A
// --gtest_filter given beside it narrows them further.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string source;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--source="))
      source = "/" + std::string(arg.substr(std::string_view("--source=").size()));
  }
  if (source.empty())
    return RUN_ALL_TESTS();

  // The tests of every other file join the filter's negative patterns.
  std::string others;
  bool found = false;
  const testing::UnitTest& tests = *testing::UnitTest::GetInstance();
  for (int s = 0; s < tests.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *tests.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& test = *suite.GetTestInfo(t);
      if (std::string_view(test.file()).ends_with(source)) {
        found = true;
        continue;
      }
      others +=
          (others.empty() ? "" : ":") + std::string(test.test_suite_name()) + "." + test.name();
    }
  }
  if (!found) {
    std::fprintf(stderr, "no tests are defined in %s\n", source.c_str() + 1);
    return 2;
  }
  if (!others.empty()) {
    const std::string filter = GTEST_FLAG_GET(filter);
    GTEST_FLAG_SET(filter, filter + (filter.find('-') == std::string::npos ? "-" : ":") + others);
  }
  return RUN_ALL_TESTS();
}
