/*
 * Checks the scripts handed to the page, first as exact text and then by running them in node and
 * parsing what it prints. The text tests pin the escaping; the round trip shows that state, epoch
 * and event detail arrive unchanged. The round trip needs a node command on the search path, and
 * runInNode gives an empty string if the pipe cannot be opened.
 */
#include "bridge/page_scripts.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace zindle::page_scripts_test {
namespace {

// What node prints after running `prelude`, then `script`, then `epilogue`.
std::string runInNode(const std::string& script, const std::string& prelude,
                      const std::string& epilogue) {
  test::TempDir temp;
  const auto file = temp / "page.js";
  // The stream is a temporary, so the file is flushed and closed when this statement ends, before
  // node reads it.
  std::ofstream(file) << prelude << "\n" << script << "\n" << epilogue << "\n";
  // Error output is merged in, so when a script throws, the failed comparison shows node's
  // message.
  const std::string command = "node " + file.string() + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return {};
  std::string output;
  char buffer[4096];
  // A block may be short and has no terminating NUL, hence the explicit length; zero ends the loop
  // when node has closed its output.
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
    output.append(buffer, n);
  pclose(pipe);
  return output;
}

// The state is read twice, by the single-quoted JavaScript literal and then by JSON.parse, so
// JSON's own backslashes are doubled: one backslash in a title becomes four in the script.
// Characters past ASCII get a single backslash, since the literal itself turns them back, the
// emoji as a surrogate pair.
TEST(PageScripts, BootstrapIsExactlyTheAgreedText) {
  EXPECT_EQ(bootstrapScript(Json{{"a", "b"}}, "EPOCH"),
            "window.__initialState=JSON.parse('{\"a\":\"b\"}');"
            "window.__quovinStateEpoch='EPOCH';window.__quovinNativeCards=true;");

  // Past ASCII, quotes and backslashes are escaped for the string literal.
  EXPECT_EQ(bootstrapScript(Json{{"t", "카드 😀 ' \\ \"\n\u2028"}}, "E"),
            "window.__initialState=JSON.parse('{\"t\":\""
            "\\uce74\\ub4dc \\ud83d\\ude00 \\' \\\\\\\\ \\\\\"\\\\n\\u2028\"}');"
            "window.__quovinStateEpoch='E';window.__quovinNativeCards=true;");

  // A state that cannot be written as JSON hands the page an empty object.
  EXPECT_EQ(bootstrapScript(Json{{"title", "\xff"}}, "E"),
            "window.__initialState=JSON.parse('{}');window.__quovinStateEpoch='E';"
            "window.__quovinNativeCards=true;");
}

TEST(PageScripts, EventScriptsAreExactlyTheAgreedText) {
  // Name and detail sit in an object literal and not in a quoted string, so the Korean text needs
  // no escaping here.
  EXPECT_EQ(eventScript("quovin-notice", "정리 남음"),
            "(()=>{const e={\"detail\":\"정리 남음\",\"name\":\"quovin-notice\"};"
            "window.dispatchEvent(new CustomEvent(e.name,{detail:e.detail}));})()");
  EXPECT_EQ(plainEventScript("quovin-resume"), "window.dispatchEvent(new Event('quovin-resume'))");
  // A detail that cannot be written as JSON gives no script at all, whereas the bootstrap falls
  // back to an empty object.
  EXPECT_FALSE(eventScript("quovin-state", Json{{"title", "\xc3"}}));
}

TEST(PageScripts, ThePageReadsBackExactlyWhatWasSent) {
  // The value gathers what a careless escape would damage: both quotes, a closing script tag, the
  // two Unicode line separators, and a backslash followed by u0041, which must not come back as
  // the letter A.
  const Json state = {{"privateContent",
                       {{"items",
                         {{{"id", "A"},
                           {"title", "한글 제목 😀 👩‍👩‍👧"},
                           {"value", "quote ' \" backslash \\ </script> \u2028 \u2029 line\nbreak\r"
                                     "\\u0041 \\'"}}}},
                        {"radius", 8}}}};
  const std::string epoch = "6F1C2A8E-4B7D-4E0A-9C3B-2D5E8F1A7B64";

  const std::string bootstrapped =
      runInNode(bootstrapScript(state, epoch), "globalThis.window = globalThis;",
                "process.stdout.write(JSON.stringify({state: window.__initialState, "
                "epoch: window.__quovinStateEpoch, native: window.__quovinNativeCards}));");
  EXPECT_EQ(parseJson(bootstrapped), (Json{{"state", state}, {"epoch", epoch}, {"native", true}}))
      << bootstrapped;

  // A key named "__proto__" stays an own key of the state.
  const Json odd = {{"__proto__", {{"polluted", true}}}};
  // In an object literal this key would set the prototype and be missing from the output;
  // JSON.parse makes it an ordinary property, and the bootstrap depends on that.
  const std::string oddState =
      runInNode(bootstrapScript(odd, epoch), "globalThis.window = globalThis;",
                "process.stdout.write(JSON.stringify(window.__initialState));");
  EXPECT_EQ(parseJson(oddState), odd) << oddState;

  // The listener is added in the prelude because an event reaches only those already listening.
  // The expected array of one also shows that the event fires once.
  const std::string dispatched =
      runInNode(*eventScript("quovin-state", state),
                "globalThis.window = new EventTarget(); const seen = [];"
                "window.addEventListener('quovin-state', e => seen.push(e.detail));",
                "process.stdout.write(JSON.stringify(seen));");
  EXPECT_EQ(parseJson(dispatched), Json::array({state})) << dispatched;
}

} // namespace
} // namespace zindle::page_scripts_test
