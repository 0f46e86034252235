// The texts the page and the disk see, held byte for byte: the plaintext of
// state.vault, the bootstrap script, every event script and every reply, over a
// fixed store and a fixed run of commands. The expected texts live in
// tests/fixtures/texts/published.txt; ZINDLE_WRITE_TEXTS=1 writes them anew from
// the code as it is, for a change that means to alter what is sent or stored.
#include "app/app_delegate.h"

#include "bridge/panel_controller.h"
#include "support/app_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zindle::published_texts_test {
namespace {

using test::AppHarness;

// The epoch and the group ids are fixed so that each run yields the same texts.
constexpr const char* kEpoch = "0B6A4E1C-2D3F-4A5B-9C6D-7E8F90A1B2C3";
constexpr const char* kWork = "1F2E3D4C-5B6A-4789-8A9B-0C1D2E3F4A5B";
constexpr const char* kHome = "2A3B4C5D-6E7F-4801-9213-243546576879";
constexpr const char* kTooLong = "3C4D5E6F-7081-4923-A4B5-C6D7E8F90A1B";

// Characters that every JSON writer on the way must escape or carry unchanged.
const std::string kAwkward = std::string("\"따옴표\" \\ 줄\n바꿈\t탭 \x01\x1f\x7f </script> ") +
                             "\u2028\u2029 é e\u0301 😀 👩‍💻 🇰🇷";

// The store the app starts from. It mixes ordinary cards with entries that are odd in one way
// each, so that the transcript shows what becomes of them on their way to the page and back to
// disk.
Json storedDocument() {
  Json items = Json::array();
  items.push_back({{"id", "memo-1"},
                   {"type", "text"},
                   {"title", "장보기 목록 🛒"},
                   {"value", kAwkward},
                   {"pinned", true},
                   {"protected", false},
                   {"groupID", kWork}});
  // A file card also holds a file id and a source bookmark, fields whose treatment in the page's
  // texts and in the stored one is worth pinning down.
  items.push_back({{"id", "file-1"},
                   {"type", "file"},
                   {"title", "보고서"},
                   {"value", "보고서 (최종).pdf"},
                   {"fileID", "4D5E6F70-8192-4A3B-B4C5-D6E7F8091A2B"},
                   {"sourceBookmark", "AAECAw=="},
                   {"pinned", false},
                   {"protected", false},
                   {"groupID", kHome}});
  // A protected card has a reference in place of a value. This one carries a protectedTitleVersion
  // and the next one does not, so both ways of treating a protected title are recorded.
  items.push_back({{"id", "secret-1"},
                   {"type", "text"},
                   {"title", "비밀 🗝 \"제목\""},
                   {"pinned", true},
                   {"protected", true},
                   {"protectedRef", "5E6F7081-92A3-4B4C-85D6-E7F8091A2B3C"},
                   {"protectedTitleVersion", 1},
                   {"groupID", kWork}});
  items.push_back({{"id", "secret-2"},
                   {"type", "file"},
                   {"title", "믿을 수 없는 제목"},
                   {"pinned", false},
                   {"protected", true},
                   {"protectedRef", "6F708192-A3B4-4C5D-96E7-F8091A2B3C4D"}});
  // Its groupID names none of the groups below, and it has a key of its own with a nested object.
  items.push_back({{"id", "memo-2"},
                   {"type", "text"},
                   {"title", "그룹이 사라진 카드 👩‍👩‍👧"},
                   {"value", ""},
                   {"pinned", false},
                   {"protected", false},
                   {"groupID", "7A8B9C0D-1E2F-4304-9516-273849506172"},
                   {"unknownKey", {{"kept", true}}}});
  // The id is not ASCII, the title holds an accent as a separate combining character, and the
  // value has a CRLF and a NUL. The NUL is appended as a char, because a string literal converted
  // to std::string would end there.
  items.push_back({{"id", "메모-3"},
                   {"type", "text"},
                   {"title", "e\u0301clair / 한글"},
                   {"value", std::string("line1\r\nline2 ") + '\0' + " 끝"},
                   {"pinned", false},
                   {"protected", false}});

  Json groups = Json::array();
  // The first name has blanks at both ends and Hangul as separate jamo. The third group repeats
  // the first one's id, and the last has a name of 65 characters.
  groups.push_back({{"id", kWork}, {"name", "  업무\u1100\u1161 "}});
  groups.push_back({{"id", kHome}, {"name", "집 🏠"}});
  groups.push_back({{"id", kWork}, {"name", "같은 아이디"}});
  groups.push_back({{"id", kTooLong}, {"name", std::string(65, 'x')}});

  // Besides real content there are lists named `order` and `pins` with an entry that matches no
  // card, and a key that is no preference.
  Json content = {
      {"items", std::move(items)},
      {"cardGroups", std::move(groups)},
      {"calendar", Json::array()},
      {"bookmarks", {{{"title", "검색 \"엔진\""}, {"url", "https://example.com/?q=a&b=<c>"}}}},
      {"todos", {{{"text", kAwkward}, {"done", false}}}},
      {"radius", 14},
      {"spacing", 0.5},
      {"designVersion", 3},
      {"order", {"stale"}},
      {"pins", {"stale"}},
      {"notAPreference", "무시"}};
  // `futureKey` lies outside privateContent, so the run also covers unknown data at the top level
  // of the document.
  return {{"privateContent", std::move(content)}, {"futureKey", {{"n", 1.25}, {"s", "미래"}}}};
}

// Returns the setup the harness runs on its fakes before the app launches, so the app finds this
// store as if an earlier run had left it.
std::function<void(test::FakePlatform&)> startingFromStoredDocument() {
  return [](test::FakePlatform& fakes) {
    // The same 32 bytes go into the keychain and seal the vault; with two different keys the app
    // could not open what is saved here.
    const std::vector<std::uint8_t> key(32, 0x07);
    fakes.keychain.put(vaultKeyService(fakes.bundle.id), kVaultKeyAccount, key);
    Vault(fakes.folders.data / kStorageFolderName, SecretBytes(key)).saveState(storedDocument());
  };
}

// Every text, labelled, in the order the run made them.
class Transcript {
public:
  // The "## " at the start marks a section, and the comparison at the end looks for it to say
  // where a difference lies.
  void add(const std::string& label, std::string text) {
    out_ << "## " << label << '\n' << text << '\n';
  }
  std::string text() const { return out_.str(); }

private:
  std::ostringstream out_;
};

struct PublishingApp : AppHarness {
  PublishingApp() : AppHarness(startingFromStoredDocument()) {}

  // Opens the vault afresh with the key from the setup, so the text comes from the file on disk
  // and not from what the app holds in memory.
  std::string stored() {
    const std::vector<std::uint8_t> key(32, 0x07);
    Vault vault(fakes.folders.data / kStorageFolderName, SecretBytes(key));
    const std::optional<Bytes> plain = vault.read("state.vault");
    return plain ? std::string(plain->begin(), plain->end()) : "<none>";
  }

  // Posts one command under the current epoch and records all it led to in a fixed order: scripts,
  // reply, error, bootstrap, stored plaintext. That order is part of the expected file, so
  // changing it means writing the file anew.
  void step(Transcript& out, const std::string& method, const Json& payload) {
    const test::Answer answer = post(
        {{"method", method}, {"payload", payload}, {"epoch", app->panel().state().stateEpoch}});
    for (const std::string& script : web().evaluated)
      out.add(method + " script", script);
    // Cleared so that the next step records only its own scripts. The user scripts are left alone,
    // as they are the standing set and not a log.
    web().evaluated.clear();
    // A reply given as JSON text is recorded as it is; only a reply given as a value is serialized
    // here.
    out.add(method + " reply", answer.text     ? *answer.text
                               : answer.result ? toJsonText(*answer.result)
                                               : "<none>");
    out.add(method + " error", answer.error.value_or("<none>"));
    for (const std::string& script : web().userScripts)
      out.add(method + " bootstrap", script);
    out.add(method + " state.vault", stored());
  }
};

std::filesystem::path expectedTexts() {
  return test::fixtureResources().parent_path() / "texts" / "published.txt";
}

TEST(PublishedTexts, StayByteForByteWhatTheyWere) {
  Transcript out;
  PublishingApp run;
  ASSERT_EQ(run.web().userScripts.size(), 1u);
  std::string launched = run.web().userScripts[0];
  const std::string epoch = run.app->panel().state().stateEpoch;
  // The launch's epoch is not one the test chose, so a placeholder takes its place in the recorded
  // text. If the script did not contain it, `find` would return npos and `replace` would throw.
  launched.replace(launched.find(epoch), epoch.size(), "<epoch>");
  out.add("launch bootstrap", launched);

  // From here on the epoch is the fixed one. It must be set before the first step, which sends it
  // with the command and records it in the bootstrap script.
  run.app->panel().stateForTesting().stateEpoch = kEpoch;
  run.step(out, "saveCard",
           {{"card",
             {{"id", "new-1"},
              {"type", "text"},
              {"title", "새 카드 ✍️ \"인용\""},
              {"value", kAwkward},
              {"groupID", kHome}}}});
  // Saves over a stored card and leaves out its groupID, whereas the save before it made a new
  // card with one.
  run.step(out, "saveCard",
           {{"card",
             {{"id", "memo-1"},
              {"type", "text"},
              {"title", "장보기 목록 🛒"},
              {"value", "우유\n빵 \\ 😀"},
              {"pinned", true}}}});
  run.step(out, "setCardPinned", {{"id", "메모-3"}, {"pinned", true}});
  // Names all seven cards, the six stored ones and "new-1", so the new order is complete.
  run.step(out, "reorderCards",
           {{"ids", {"secret-2", "new-1", "메모-3", "memo-1", "file-1", "secret-1", "memo-2"}}});
  run.step(out, "cardGroups",
           {{"action", "rename"}, {"id", kHome}, {"name", "가족 👨‍👩‍👧"}});
  run.step(out, "cardGroups",
           {{"action", "move"}, {"ids", {"메모-3", "new-1"}}, {"groupID", kWork}});
  run.step(out, "deleteCards", {{"ids", {"new-1"}}});
  run.step(out, "savePreferences",
           {{"preferences", {{"radius", 20}, {"todos", {{{"text", "할 일 \"1\" 🧾"}}}}}}});
  // The title is a single blank; this step is recorded like the others, with its reply, its error
  // and what is on disk afterwards.
  run.step(out, "saveCard", {{"card", {{"id", "bad"}, {"type", "text"}, {"title", " "}}}});

  // Writing ends in a skip, which also leaves the test, so a run that made the expected texts
  // never shows as having passed against them.
  if (std::getenv("ZINDLE_WRITE_TEXTS")) {
    std::filesystem::create_directories(expectedTexts().parent_path());
    std::ofstream(expectedTexts(), std::ios::binary) << out.text();
    GTEST_SKIP() << "wrote " << expectedTexts();
  }
  // Binary here and in the write above, so that no line ending is translated and the CR and LF
  // bytes compare as they are.
  std::ifstream file(expectedTexts(), std::ios::binary);
  ASSERT_TRUE(file) << "missing " << expectedTexts();
  std::ostringstream expected;
  expected << file.rdbuf();
  // Compared section by section, so that a difference names its place.
  std::istringstream want(expected.str()), got(out.text());
  std::string wantLine, gotLine;
  std::string label;
  // Stops at the first differing line, since after one line too many or too few the rest would
  // differ as well. `label` holds the last section heading seen and is named in the failure.
  while (std::getline(want, wantLine)) {
    ASSERT_TRUE(std::getline(got, gotLine)) << "the run ended before " << wantLine;
    if (wantLine.starts_with("## "))
      label = wantLine;
    ASSERT_EQ(gotLine, wantLine) << "at " << label;
  }
  // The loop ends with the expected text, so lines the run made beyond it are caught here.
  EXPECT_FALSE(std::getline(got, gotLine)) << "the run made more texts: " << gotLine;
}

} // namespace
} // namespace zindle::published_texts_test
