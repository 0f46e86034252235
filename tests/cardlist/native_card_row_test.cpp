/*
 * Checks how a single card row turns a card's JSON, an optional read and a few flags into what it
 * shows and which actions it raises. Each test builds a NativeCardRow, passes data in through
 * update, then queries state, isHidden, isEnabled or buttonAction. Frames need a layout call after
 * update, with a fixed measurer standing in for a real font. A protected card carries no value
 * here, so any text such a row shows must have come from the read.
 */
#include "cardlist/native_card_row.h"

#include "support/fixed_text_measurer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zindle::native_card_row_test {
namespace {

using Part = NativeCardPart;
using Kind = NativeCardAction::Kind;

// The value argument is ignored for a protected memo: the key is left out altogether, so a
// protected row that shows text can't have taken it from the card.
Json memo(bool isProtected, std::string value = "hello") {
  Json card = {{"id", "m"}, {"type", "text"}, {"title", "T"}, {"protected", isProtected}};
  if (!isProtected)
    card["value"] = value;
  return card;
}

// A file keeps its name under the same "value" key as a memo's text, and a protected one likewise
// leaves it out.
Json file(bool isProtected, std::string name = "a.txt") {
  Json card = {{"id", "f"}, {"type", "file"}, {"title", "F"}, {"protected", isProtected}};
  if (!isProtected)
    card["value"] = name;
  return card;
}

// All flags are positive, so the test negates isHidden before comparing. readActive is separate
// from masked because a read can run on while its text is covered, as in the last case.
struct Shown {
  bool masked;
  bool readActive;
  bool unlock;
  bool copy;
  bool countdown;
  std::string countdownText;
};

TEST(NativeCardRow, ProtectedMemoStatesFollowTheRead) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::optional<NativeCardRead> read;
    Shown shown;
  };
  // Zero, NaN and negative times must all look like no read at all, or an expired value would stay
  // on screen. Partial seconds round up: 59.2 becomes 60 and prints 01:00. Minutes don't roll over
  // into hours, so 3600 seconds prints 60:00.
  const std::vector<Case> cases = {
      {std::nullopt, {true, false, true, false, false, ""}},
      {NativeCardRead{"v", 0, false}, {true, false, true, false, false, ""}},
      {NativeCardRead{"v", nan, false}, {true, false, true, false, false, ""}},
      {NativeCardRead{"v", -3, false}, {true, false, true, false, false, ""}},
      {NativeCardRead{"v", 59.2, false},
       {false, true, false, true, true, "01:00 동안 조회할 수 있습니다."}},
      {NativeCardRead{"v", 3600, false},
       {false, true, false, true, true, "60:00 동안 조회할 수 있습니다."}},
      {NativeCardRead{"", 30, true},
       {true, true, false, true, true, "00:30 동안 조회할 수 있습니다."}},
  };
  for (const Case& c : cases) {
    NativeCardRow row("m");
    // The read goes in by pointer, with null meaning none. The flags after it are pending, busy
    // and editing, in that order.
    row.update(memo(true), c.read ? &*c.read : nullptr, false, false, false, false, 14, true);
    const std::string where = c.read ? std::to_string(c.read->remainingSeconds) : "none";
    EXPECT_EQ(row.state().masked, c.shown.masked) << where;
    EXPECT_EQ(row.state().readActive, c.shown.readActive) << where;
    EXPECT_EQ(!row.isHidden(Part::unlockButton), c.shown.unlock) << where;
    EXPECT_EQ(!row.isHidden(Part::copyButton), c.shown.copy) << where;
    EXPECT_EQ(!row.isHidden(Part::countdown), c.shown.countdown) << where;
    EXPECT_EQ(row.state().countdown, c.shown.countdownText) << where;
    EXPECT_EQ(!row.isHidden(Part::mask), c.shown.masked) << where;
    EXPECT_EQ(row.isHidden(Part::body), c.shown.masked) << where;
    EXPECT_EQ(row.state().bodyText, c.shown.masked ? "" : "v") << where;
    // The name read aloud follows the read, not the mask: a masked row whose read still runs is
    // plain "T", and the suffix returns only without an active read.
    EXPECT_EQ(row.state().accessibleName, c.shown.readActive ? "T" : "T 잠김") << where;
  }
}

TEST(NativeCardRow, MaskButtonAndSymbolsFollowMasking) {
  // One row takes three updates in turn, so each must replace the symbols left by the one before.
  // The mask symbol shows the present state while its label names what a click would do.
  NativeCardRow row("m");
  const NativeCardRead open{"v", 10, false};
  row.update(memo(true), &open, false, false, false, false, 14, true);
  EXPECT_EQ(row.state().maskSymbol, "eye");
  EXPECT_EQ(row.state().maskLabel, "내용 가리기");
  EXPECT_EQ(row.state().protectionSymbol, "lock.open");
  const NativeCardRead masked{"", 10, true};
  row.update(memo(true), &masked, false, false, false, false, 14, true);
  EXPECT_EQ(row.state().maskSymbol, "eye.slash");
  EXPECT_EQ(row.state().maskLabel, "내용 표시");
  row.update(memo(true), nullptr, false, false, false, false, 14, true);
  EXPECT_EQ(row.state().protectionSymbol, "lock");
}

TEST(NativeCardRow, FilesNeverUnlockAndHideTheirNameWhileMasked) {
  NativeCardRow row("f");
  // Even without a read, a protected file keeps preview, folder and export within reach; only its
  // name is withheld.
  row.update(file(true), nullptr, false, false, false, false, 14, true);
  EXPECT_TRUE(row.isHidden(Part::unlockButton));
  EXPECT_FALSE(row.isHidden(Part::previewButton));
  EXPECT_FALSE(row.isHidden(Part::folderButton));
  EXPECT_FALSE(row.isHidden(Part::exportButton));
  EXPECT_TRUE(row.isHidden(Part::filename));
  EXPECT_EQ(row.state().filename, "");
  // With the name withheld, the icon falls back to the plain one, which keeps the extension from
  // showing as well.
  EXPECT_EQ(row.state().fileIconSymbol, "doc");

  // The upper-case extension checks that the icon is chosen without regard to case.
  const NativeCardRead read{"Report.PDF", 10, false};
  row.update(file(true), &read, false, false, false, false, 14, true);
  EXPECT_EQ(row.state().filename, "Report.PDF");
  EXPECT_EQ(row.state().fileIconSymbol, "doc.text");
  EXPECT_TRUE(row.isHidden(Part::copyButton));
}

TEST(NativeCardRow, PendingAndBusyDisableButtonsButNeverTheLock) {
  const NativeCardRead read{"v", 10, false};
  for (const auto& [pending, busy] :
       std::vector<std::pair<bool, bool>>{{false, false}, {true, false}, {false, true}}) {
    NativeCardRow row("m");
    row.update(memo(true), &read, pending, busy, true, false, 14, true);
    // Runs from the first button to the end of the enum, so it relies on the buttons being the
    // last parts listed. Hidden buttons are checked too, since being enabled doesn't depend on
    // being shown.
    for (std::size_t i = kNativeCardFirstButton; i < kNativeCardPartCount; ++i) {
      const auto part = static_cast<Part>(i);
      EXPECT_EQ(row.isEnabled(part), part == Part::lockButton || (!pending && !busy)) << i;
    }
    // Only busy takes away selection and the drag handle; a pending card keeps both.
    EXPECT_EQ(row.state().selectionEnabled, !busy);
    EXPECT_EQ(row.isHidden(Part::handle), busy);
    // A disabled button raises nothing when clicked.
    EXPECT_EQ(row.buttonAction(Part::copyButton).has_value(), !pending && !busy);
    // Locking has to work at any moment, so its click still yields an action while the row is
    // pending or busy.
    EXPECT_TRUE(row.buttonAction(Part::lockButton).has_value());
  }
}

TEST(NativeCardRow, ButtonsRaiseTheirActions) {
  NativeCardRow memoRow("m");
  const NativeCardRead read{"v", 10, false};
  Json pinned = memo(true);
  pinned["pinned"] = true;
  memoRow.update(pinned, &read, false, false, false, false, 14, true);
  EXPECT_EQ(memoRow.buttonAction(Part::editButton), NativeCardAction::forCard(Kind::edit, "m"));
  // The pin action carries the state wanted, not the present one: false for this pinned card, true
  // for the unpinned file below.
  EXPECT_EQ(memoRow.buttonAction(Part::pinButton), NativeCardAction::pin("m", false));
  EXPECT_EQ(memoRow.state().pinSymbol, "bookmark.fill");
  EXPECT_EQ(memoRow.state().pinLabel, "상단 고정 해제");
  EXPECT_EQ(memoRow.buttonAction(Part::copyButton), NativeCardAction::forCard(Kind::copy, "m"));
  EXPECT_EQ(memoRow.buttonAction(Part::maskButton),
            NativeCardAction::forCard(Kind::toggleMask, "m"));
  EXPECT_EQ(memoRow.buttonAction(Part::lockButton), NativeCardAction::forCard(Kind::lock, "m"));
  EXPECT_FALSE(memoRow.buttonAction(Part::unlockButton)); // hidden while revealed
  EXPECT_FALSE(memoRow.buttonAction(Part::body));

  NativeCardRow fileRow("f");
  fileRow.update(file(false), nullptr, false, false, false, false, 14, true);
  EXPECT_EQ(fileRow.buttonAction(Part::previewButton),
            NativeCardAction::forCard(Kind::preview, "f"));
  EXPECT_EQ(fileRow.buttonAction(Part::folderButton),
            NativeCardAction::forCard(Kind::revealSource, "f"));
  EXPECT_EQ(fileRow.buttonAction(Part::exportButton),
            NativeCardAction::forCard(Kind::export_, "f"));
  EXPECT_EQ(fileRow.buttonAction(Part::pinButton), NativeCardAction::pin("f", true));
}

TEST(NativeCardRow, SelectionCopiesOnlyRealShownText) {
  NativeCardRow row("m");
  row.update(memo(false, "한글 text"), nullptr, false, false, false, false, 14, true);
  // Offsets count characters, not UTF-8 bytes: two Hangul syllables and a space put "text" at 3.
  // The call takes a start and a length, the action a start and an end, so 3 and 4 become 3 and 7.
  EXPECT_EQ(row.selectionCopy(3, 4, "text"), NativeCardAction::copySelection("m", 3, 7, "text"));
  EXPECT_FALSE(row.selectionCopy(3, 0, ""));
  // 5 + 4 = 9 is beyond the 7 characters of the text, so the range is refused rather than
  // shortened.
  EXPECT_FALSE(row.selectionCopy(5, 4, "xt??")); // past the end

  // The placeholder of an empty memo is not the card's text.
  row.update(memo(false, ""), nullptr, false, false, false, false, 14, true);
  EXPECT_EQ(row.state().bodyText, NativeCardRow::kEmptyMemoText);
  EXPECT_FALSE(row.state().bodySelectable);
  EXPECT_FALSE(row.selectionCopy(0, 3, "내용을"));

  // A row without readable memo text refuses whatever it is asked to copy, whether masked or a
  // file.
  NativeCardRow masked("m");
  masked.update(memo(true), nullptr, false, false, false, false, 14, true);
  EXPECT_FALSE(masked.selectionCopy(0, 1, "v"));
  NativeCardRow fileRow("f");
  fileRow.update(file(false), nullptr, false, false, false, false, 14, true);
  EXPECT_FALSE(fileRow.selectionCopy(0, 1, "a"));
}

TEST(NativeCardRow, LayoutPlacesPartsByMode) {
  test::FixedTextMeasurer measurer;
  NativeCardRow row("m");
  row.update(memo(false, std::string(100, 'x')), nullptr, false, false, false, false, 14, true);
  row.layout(300, 200, measurer);
  // left 15, right 285, content width 270; 100 characters at 7 a character: 3 lines.
  EXPECT_EQ(row.frame(Part::body), (Rect{15, 40, 270, std::ceil(3 * 17.5) + 3}));
  // Three buttons of 24, each with a gap of 2, take 78 from the right, and 5 more keep the title
  // off them: 187 wide. That is why copy starts at 285 - 78 + 2 = 209.
  EXPECT_EQ(row.frame(Part::title), (Rect{15, 16, 270 - 78 - 5, 20}));
  EXPECT_EQ(row.frame(Part::protection), (Rect{15 + 5.5 + 4, 20, 10, 10}));
  EXPECT_EQ(row.frame(Part::pinButton), (Rect{261, 12, 24, 24}));
  EXPECT_EQ(row.frame(Part::copyButton), (Rect{209, 12, 24, 24}));

  NativeCardRow fileRow("f");
  fileRow.update(file(false), nullptr, false, false, true, false, 14, true);
  fileRow.layout(300, 108, measurer);
  // Editing: inset 33, a file adds 48; copy hidden: r = 24 + 52.
  EXPECT_EQ(fileRow.frame(Part::fileIconBox), (Rect{33, 16, 36, 40}));
  EXPECT_EQ(fileRow.frame(Part::selection), (Rect{285 - 76, 15, 19, 20}));
  // The content starts at 33 + 48 = 81, leaving 204. Three buttons with two gaps of 6 get (204 -
  // 12) / 3 = 64 each, below the cap of 78, so export starts at 221 and ends exactly at 285.
  const double cw = 285 - 81;
  const double bw = std::min((cw - 12) / 3, 78.0);
  EXPECT_EQ(fileRow.frame(Part::exportButton), (Rect{81 + 2 * (bw + 6), 66, bw, 28}));

  NativeCardRow locked("m");
  locked.update(memo(true), nullptr, false, false, false, false, 14, true);
  locked.layout(300, 84, measurer);
  EXPECT_EQ(locked.frame(Part::unlockButton), (Rect{285 - 87, 42, 87, 28}));
  // A locked memo reserves no body height, so the row's height gives nothing away about the length
  // of its text.
  EXPECT_EQ(locked.bodyHeight(270, measurer), 0);
}

TEST(NativeCardRow, AnUnchangedBodyIsNotMeasuredAgain) {
  test::FixedTextMeasurer measurer;
  NativeCardRow row("m");
  row.update(memo(false, "abc"), nullptr, false, false, false, false, 14, true);
  row.layout(300, 100, measurer);
  // A second update with equal text must keep the measured height; the count stays at 1 until the
  // text itself differs.
  row.update(memo(false, "abc"), nullptr, false, false, false, false, 14, true);
  row.layout(300, 100, measurer);
  EXPECT_EQ(measurer.measured, 1);
  row.update(memo(false, "abcd"), nullptr, false, false, false, false, 14, true);
  row.layout(300, 100, measurer);
  EXPECT_EQ(measurer.measured, 2);
}

TEST(NativeCardRow, WipeForgetsWhatWasShown) {
  NativeCardRow row("m");
  const NativeCardRead read{"secret", 10, false};
  row.update(memo(true), &read, false, false, false, false, 14, true);
  // Wiping takes effect without another update: text and countdown go at once, and "s", which
  // could have been copied a moment before, is refused.
  row.wipe();
  EXPECT_EQ(row.state().bodyText, "");
  EXPECT_EQ(row.state().countdown, "");
  EXPECT_FALSE(row.selectionCopy(0, 1, "s"));
}

} // namespace
} // namespace zindle::native_card_row_test
