// The front end page's scripts, read as text: the page never opens one of the web
// engine's own dialogs (titled with the page's path, with English buttons), on any
// path a test may not drive.
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace zindle::front_end_page_test {
namespace {

TEST(FrontEndPage, CallsNoneOfTheEnginesDialogs) {
  const std::regex call(R"((^|[^.\w$])((window|self|globalThis|top|parent)\s*\.\s*)?)"
                        R"((alert|confirm|prompt)\s*\()");
  const std::regex byName(R"(\[\s*["'`](alert|confirm|prompt)["'`]\s*\])");
  // The search itself finds what it must.
  for (const char* line : {"if (!window.confirm(text)) return;", "alert (1)", "x = prompt('?')",
                           "globalThis.alert(1)", "window['confirm']()"})
    EXPECT_TRUE(std::regex_search(line, call) || std::regex_search(line, byName)) << line;
  for (const char* line : {"showAlert(text)", "confirmAction({})", "dialog.confirm()"})
    EXPECT_FALSE(std::regex_search(line, call) || std::regex_search(line, byName)) << line;

  const std::filesystem::path web = test::appResources() / "web";
  std::size_t scripts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(web)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".js" && extension != ".html")
      continue;
    ++scripts;
    std::ifstream file(entry.path());
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
      EXPECT_FALSE(std::regex_search(line, call) || std::regex_search(line, byName))
          << entry.path().filename().string() << ":" << number << ": " << line;
    }
  }
  EXPECT_GE(scripts, 3u) << "the page and its scripts are in " << web;
}

} // namespace
} // namespace zindle::front_end_page_test
