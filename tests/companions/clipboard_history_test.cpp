// The clipboard history as a value: capturing, moving, evicting and the limits of a
// clip; the revision counted to its end; and the repair of whatever is stored.
#include "companions/clipboard_history.h"

#include <gtest/gtest.h>

#include <functional>

namespace zindle::clipboard_history_test {
namespace {

using Error = ClipboardHistoryError;

// Ids "id-1", "id-2", ... in the order they are asked for.
ClipboardHistoryState::MakeID counter() {
  // The count lives in the closure, so each history built with a new counter() starts again at
  // "id-1", and a test can tell from an id alone which capture made the clip.
  return [n = 0]() mutable { return "id-" + std::to_string(++n); };
}

// Id and text are the same string, so a test can name a clip by either. The first element is the
// newest: clipsOf(50) puts t1 at the front and t50 last in line.
Json clipsOf(int count, const std::string& prefix = "t") {
  Json clips = Json::array();
  for (int i = 1; i <= count; ++i)
    clips.push_back({{"id", prefix + std::to_string(i)}, {"text", prefix + std::to_string(i)}});
  return clips;
}

// Keeps the order of clips(), newest first, so comparing the whole vector checks the order as well
// as the contents.
std::vector<std::string> texts(const ClipboardHistoryState& history) {
  std::vector<std::string> out;
  for (const auto& clip : history.clips())
    out.push_back(clip.text);
  return out;
}

// An action that returns normally is a failure too, reported without stopping the test. Another
// exception type is not caught here and fails the test through the framework. The description is
// compared with the text of the expected error, so code and message cannot drift apart.
void expectError(Error error, const std::function<void()>& action) {
  try {
    action();
    ADD_FAILURE() << "no error";
  } catch (const ClipboardHistoryFailure& failure) {
    EXPECT_EQ(failure.error(), error);
    EXPECT_EQ(failure.domain(), "Tindlebox");
    EXPECT_EQ(failure.description(), ClipboardHistoryFailure::text(error));
  }
}

TEST(ClipboardHistory, CaptureAddsNewestFirstAndMovesARepeatWithItsID) {
  ClipboardHistoryState history(Json::object(), counter());
  EXPECT_TRUE(history.capture(" 첫째 ", false));
  EXPECT_TRUE(history.capture("둘째", false));
  EXPECT_TRUE(history.capture("셋째", false));
  EXPECT_EQ(texts(history), (std::vector<std::string>{"셋째", "둘째", " 첫째 "}))
      << "stored untrimmed";
  EXPECT_EQ(history.revision(), 3);

  // False means nothing changed, and a call that changes nothing does not count the revision up.
  EXPECT_FALSE(history.capture("셋째", false)) << "already the newest";
  EXPECT_EQ(history.revision(), 3);

  EXPECT_TRUE(history.capture(" 첫째 ", false));
  EXPECT_EQ(texts(history), (std::vector<std::string>{" 첫째 ", "셋째", "둘째"}));
  EXPECT_EQ(history.clips().front().id, "id-1") << "moved, not made again";
  // A move is a change like an added clip: three captures and one move make 4.
  EXPECT_EQ(history.revision(), 4);

  // Canonically equivalent texts are one clip: é composed and decomposed.
  EXPECT_TRUE(history.capture("caf\u00e9", false));
  // The composed form is already the newest clip, so the decomposed one is a repeat with nothing
  // to move.
  EXPECT_FALSE(history.capture("cafe\u0301", false));
  // Puts another clip in front; without this the next capture would again be a repeat of the
  // newest and would not exercise the move.
  EXPECT_TRUE(history.capture("둘째", false));
  EXPECT_TRUE(history.capture("cafe\u0301", false));
  EXPECT_EQ(texts(history).front(), "caf\u00e9") << "the clip keeps its own form";
  // 첫째, 둘째, 셋째 and one café: the two spellings did not become two clips.
  EXPECT_EQ(history.clips().size(), 4u);
}

TEST(ClipboardHistory, AFullHistoryNeedsEvictionForANewTextButNotForAMove) {
  // Fifty clips is exactly full. No revision is stored, so it starts at 0.
  ClipboardHistoryState history({{"clips", clipsOf(50)}}, counter());
  ASSERT_EQ(history.clips().size(), 50u);
  // With false as the second argument a new text may not push out an old one, so the capture
  // throws and leaves both the list and the revision as they were.
  expectError(Error::full, [&] { history.capture("새 글", false); });
  EXPECT_EQ(history.clips().size(), 50u);
  EXPECT_EQ(history.revision(), 0);

  // The order becomes t30, t1 to t29, t31 to t50: still fifty clips, with t50 the oldest.
  EXPECT_TRUE(history.capture("t30", false)) << "a move needs no room";
  EXPECT_EQ(history.clips().front().id, "t30");

  // With true the oldest clip makes room: t50 leaves, 새 글 enters at the front, and the count stays
  // at fifty.
  EXPECT_TRUE(history.capture("새 글", true));
  EXPECT_EQ(history.clips().size(), 50u);
  EXPECT_EQ(history.clips().front().text, "새 글");
  EXPECT_EQ(history.clips().back().text, "t49") << "the oldest, t50, is gone";
}

TEST(ClipboardHistory, TextsMustBeNonBlankAndAtMost20000Utf16Units) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<Error> error;
  };
  // Each emoji is one character, 4 bytes in UTF-8 and 2 units in UTF-16. All 10,001 make 20,002
  // units, just over the limit; cutting 4 bytes off the front leaves 10,000 of them, exactly
  // 20,000 units. Counting bytes or characters instead would get one of these two cases wrong.
  std::string astral;
  for (int i = 0; i < 10'001; ++i)
    astral += "😀";
  const Case cases[] = {
      {"20,000 units", std::string(20'000, 'a'), std::nullopt},
      {"20,001 units", std::string(20'001, 'a'), Error::tooLarge},
      {"10,000 astral characters", astral.substr(4), std::nullopt},
      {"10,001 astral characters", astral, Error::tooLarge},
      {"spaces and line breaks", " \t\r\n\u0085\u2028\u2029", Error::empty},
      {"ideographic and no-break spaces", "\u3000\u00a0\u3000", Error::empty},
      {"empty", "", Error::empty},
      {"a letter among spaces", "\u3000a\u0085", std::nullopt},
      // Not white space, so not blank.
      {"zero width space", "\u200b", std::nullopt},
  };
  // Each case has its own empty history, so neither a repeat nor a full list can influence the
  // result.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipboardHistoryState history(Json::object(), counter());
    if (c.error) {
      // Eviction is allowed here on purpose: making room does not lift the rules about the text
      // itself.
      expectError(*c.error, [&] { history.capture(c.text, true); });
      EXPECT_TRUE(history.clips().empty());
      continue;
    }
    EXPECT_TRUE(history.capture(c.text, false));
    // The text comes back unit for unit, including the white space around the letter.
    EXPECT_EQ(texts(history), std::vector<std::string>{c.text});
  }
}

TEST(ClipboardHistory, TheRevisionEndsAt2Pow53Minus1AndNoOpsStillSucceed) {
  // The stored revision is one below the limit of 9,007,199,254,740,991, so exactly one more
  // change fits.
  ClipboardHistoryState history({{"clips", clipsOf(2)},
                                 {"clipboardAutoCapture", false},
                                 {"clipboardRevision", 9'007'199'254'740'990LL}},
                                counter());
  // This change uses up the last revision.
  EXPECT_TRUE(history.setEnabled(true));
  EXPECT_EQ(history.revision(), ClipboardHistoryState::revisionLimit);

  const std::vector<std::string> before = texts(history);
  // t2 is second in the list, so this would be a move, which needs a revision just as an added
  // clip does.
  expectError(Error::revisionExhausted, [&] { history.capture("t2", false); });
  expectError(Error::revisionExhausted, [&] { history.capture("새 글", true); });
  expectError(Error::revisionExhausted, [&] { history.remove("t1"); });
  expectError(Error::revisionExhausted, [&] { history.clear(); });
  expectError(Error::revisionExhausted, [&] { history.setEnabled(false); });
  EXPECT_EQ(texts(history), before) << "a failure changes nothing";
  EXPECT_TRUE(history.enabled());

  // These three change nothing: t1 is already the newest, the id is unknown and the switch is
  // already on. They need no new revision, so they return false instead of throwing.
  EXPECT_FALSE(history.capture("t1", false));
  EXPECT_FALSE(history.remove("없음"));
  EXPECT_FALSE(history.setEnabled(true));
  EXPECT_EQ(history.revision(), ClipboardHistoryState::revisionLimit);
}

TEST(ClipboardHistory, RemoveAndClear) {
  ClipboardHistoryState history({{"clips", clipsOf(3)}}, counter());
  EXPECT_FALSE(history.remove("없음"));
  EXPECT_EQ(history.revision(), 0);
  EXPECT_TRUE(history.remove("t2"));
  EXPECT_EQ(texts(history), (std::vector<std::string>{"t1", "t3"}));
  EXPECT_TRUE(history.clear());
  // Clearing an empty list is no change, so the revision ends at 2: one for the removal, one for
  // the first clear.
  EXPECT_FALSE(history.clear());
  EXPECT_EQ(history.revision(), 2);

  // Ids compare canonically too.
  ClipboardHistoryState accented(Json{{"clips", {{{"id", "caf\u00e9"}, {"text", "a"}}}}});
  // The id was stored composed and is asked for decomposed; a byte comparison would miss it.
  EXPECT_TRUE(accented.remove("cafe\u0301"));
  EXPECT_TRUE(accented.clips().empty());
}

TEST(ClipboardHistory, StoredValuesAreRepairedWhileRead) {
  struct Case {
    const char* name;
    Json content;
    std::vector<std::string> texts;
    bool enabled;
    std::int64_t revision;
  };
  // A valid clip reused below, so a case with bad neighbours can show that it survives them.
  const Json good = {{"id", "a"}, {"text", "가"}};
  Json sixty = clipsOf(60);
  // Reading stops at fifty clips and keeps those at the front, so t51 to t60, the oldest, are
  // dropped.
  std::vector<std::string> firstFifty;
  for (int i = 1; i <= 50; ++i)
    firstFifty.push_back("t" + std::to_string(i));
  // The fields are repaired separately: a bad switch reads as off, a bad revision as 0. A clips
  // value that is no list, or holds something that is no dictionary, is dropped whole, while a
  // dictionary with a bad id or text costs only itself. In the repeated text case (a, 가) stays,
  // (b, 가) goes but claims b, so (b, 나) goes as well, (a, 다) fails on a, and (c, 라) stays.
  const Case cases[] = {
      {"nothing", Json::object(), {}, false, 0},
      {"switch and revision as stored",
       {{"clipboardAutoCapture", true}, {"clipboardRevision", 7}},
       {},
       true,
       7},
      {"switch as a number", {{"clipboardAutoCapture", 1}}, {}, false, 0},
      {"switch as a string", {{"clipboardAutoCapture", "true"}}, {}, false, 0},
      {"revision with a fraction", {{"clipboardRevision", 3.5}}, {}, false, 0},
      {"revision negative", {{"clipboardRevision", -1}}, {}, false, 0},
      {"revision 2^53", {{"clipboardRevision", 9'007'199'254'740'992ULL}}, {}, false, 0},
      {"revision 2^53 as a double", {{"clipboardRevision", 9007199254740992.0}}, {}, false, 0},
      {"revision Boolean", {{"clipboardRevision", true}}, {}, false, 0},
      {"revision string", {{"clipboardRevision", "7"}}, {}, false, 0},
      {"revision whole double", {{"clipboardRevision", 12.0}}, {}, false, 12},
      {"revision at the limit",
       {{"clipboardRevision", 9'007'199'254'740'991LL}},
       {},
       false,
       9'007'199'254'740'991LL},
      {"clips not a list", {{"clips", good}}, {}, false, 0},
      {"one element not a dictionary", {{"clips", {good, "b"}}}, {}, false, 0},
      {"bad elements dropped",
       {{"clips",
         {{{"id", ""}, {"text", "빈 id"}},
          {{"id", 5}, {"text", "숫자 id"}},
          {{"text", "id 없음"}},
          {{"id", "b"}, {"text", " \u3000\n"}},
          {{"id", "c"}, {"text", 5}},
          {{"id", "d"}, {"text", std::string(20'001, 'x')}},
          good,
          {{"id", "e"}, {"text", "마"}, {"extra", true}}}}},
       {"가", "마"},
       false,
       0},
      {"a repeated text keeps the first; its id stays claimed",
       {{"clips",
         {good,
          {{"id", "b"}, {"text", "가"}},
          {{"id", "b"}, {"text", "나"}},
          {{"id", "a"}, {"text", "다"}},
          {{"id", "c"}, {"text", "라"}}}}},
       {"가", "라"},
       false,
       0},
      {"sixty valid clips", {{"clips", sixty}}, firstFifty, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ClipboardHistoryState history(c.content);
    EXPECT_EQ(texts(history), c.texts);
    EXPECT_EQ(history.enabled(), c.enabled);
    EXPECT_EQ(history.revision(), c.revision);
    // Held in a named value so that the list is still alive while the loop runs over it. The clip
    // stored with an "extra" key is the one that shows whether clips are rebuilt or passed
    // through.
    const Json stored = history.preferences();
    for (const Json& clip : stored["clips"])
      EXPECT_EQ(clip.size(), 2u) << "rebuilt as {id, text}";
  }
}

TEST(ClipboardHistory, PreferencesHoldTheThreeKeys) {
  ClipboardHistoryState history(Json::object(), counter());
  history.setEnabled(true);
  history.capture("가", false);
  // Revision 2 counts the switch and the capture.
  EXPECT_EQ(history.preferences(), (Json{{"clips", {{{"id", "id-1"}, {"text", "가"}}}},
                                         {"clipboardAutoCapture", true},
                                         {"clipboardRevision", 2}}));
  // A new clip gets a UUID by default.
  ClipboardHistoryState fresh(Json::object());
  fresh.capture("나", false);
  // 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(fresh.clips().front().id.size(), 36u);
}

} // namespace
} // namespace zindle::clipboard_history_test
