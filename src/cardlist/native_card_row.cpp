/*
 * Builds everything a row shows from the card record and its read, places it, and turns clicks and
 * selections back into actions. update comes before layout, because the frames depend on the
 * hidden flags, title and body text it sets. buttonAction and selectionCopy test that same state,
 * so a control that is hidden or disabled raises nothing. The body text is held twice, in the
 * state and beside its last measurement, and wipe clears both.
 */
#include "cardlist/native_card_row.h"

#include "base/secret_bytes.h"
#include "base/unicode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace zindle {
namespace {

using Part = NativeCardPart;
using Kind = NativeCardAction::Kind;

bool endsWithPdf(const std::string& name) {
  if (name.size() < 4)
    return false;
  std::string tail = name.substr(name.size() - 4);
  // Lower-cased so that ".PDF" matches too. The parameter is an unsigned char because tolower is
  // undefined for negative values, which the bytes of a Korean file name can be.
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".pdf";
}

} // namespace

// Indexed by part number less kNativeCardFirstButton, so the entries must keep the enum's order.
// The pin and mask labels are only starting values; update puts the current ones into the
// accessible names.
const std::array<NativeCardButtonSpec, 9>& NativeCardRow::buttonSpecs() {
  static const std::array<NativeCardButtonSpec, 9> specs = {{
      {"", "pencil", "카드 편집", false, false},
      {"", "bookmark", "상단 고정", false, false},
      {"", "square.on.square", "내용 복사", false, false},
      {"미리보기", "eye", "파일 미리보기", false, true},
      {"폴더 열기", "folder", "원본 폴더 열기", false, true},
      {"내보내기", "square.and.arrow.down", "파일 내보내기", false, true},
      {"내용 보기", "eye", "인증 후 내용 보기", false, true},
      {"", "eye", "내용 가리기", false, false},
      {"", "lock.open", "카드 잠그기", false, false},
  }};
  return specs;
}

std::string nativeCardCountdownText(double remainingSeconds) {
  long long s = 0;
  // A value that is not finite gives 00:00, and the cap keeps the conversion to an integer in
  // range. 61.2 seconds become 62 and read 01:02; 3661 seconds read 61:01.
  if (std::isfinite(remainingSeconds) && remainingSeconds >= 1)
    s = static_cast<long long>(std::ceil(std::min(remainingSeconds, 1e12)));
  char text[96];
  std::snprintf(text, sizeof text, "%02lld:%02lld 동안 조회할 수 있습니다.", s / 60, s % 60);
  return text;
}

NativeCardRow::NativeCardRow(std::string id) : id_(std::move(id)) {}

void NativeCardRow::update(const Json& card, const NativeCardRead* read, bool pending, bool busy,
                           bool editing, bool selected, double radius, bool allowsReordering) {
  State& s = state_;
  s.editing = editing;
  s.radius = radius;
  s.isFile = stringMember(card, "type") == "file";
  s.isProtected = boolMember(card, "protected");

  std::string shown;
  if (s.isProtected) {
    s.readActive = read && std::isfinite(read->remainingSeconds) && read->remainingSeconds > 0;
    // read is looked into only when readActive holds, which implies it is not null. Without an
    // active read a protected card is masked whatever the read says.
    s.masked = !s.readActive || read->masked;
    // A masked value is never copied into the row, so shown stays empty for it.
    if (s.readActive && !s.masked)
      shown = read->value;
  } else {
    s.readActive = false;
    s.masked = false;
    shown = stringMember(card, "value").value_or("");
  }

  s.title = stringMember(card, "title").value_or("");
  s.titleFontSize = s.isFile ? 12 : 11;
  s.titleSemibold = s.isFile;
  s.titleWhite = s.isFile ? NativeCardStyle::ink : NativeCardStyle::secondary;
  s.groupName = stringMember(card, "groupName").value_or("");
  s.accessibleName = s.title + (s.isProtected && !s.readActive ? " 잠김" : "");
  s.protectionSymbol = s.readActive ? "lock.open" : "lock";

  const bool fileShown = s.isFile && !s.masked;
  if (!fileShown)
    wipeString(s.filename);
  s.filename = fileShown ? shown : "";

  std::string body;
  s.bodySelectable = false;
  if (!s.isFile && !s.masked) {
    s.bodySelectable = !shown.empty();
    body = shown.empty() ? kEmptyMemoText : shown;
  }
  if (body != s.bodyText) {
    wipeString(s.bodyText);
    s.bodyText = std::move(body);
  }
  // An unchanged body was not moved into the state, so this local copy still holds the text and is
  // wiped along with shown.
  wipeString(body);
  wipeString(shown);

  s.fileIconSymbol = !s.masked && endsWithPdf(s.filename) ? "doc.text" : "doc";

  // For example, a protected memo without a read shows its mask and unlock button, while body,
  // copy button and the whole countdown strip are hidden. A protected file has no unlock button in
  // either state.
  auto hide = [&s](Part part, bool hidden) { s.hidden[index(part)] = hidden; };
  hide(Part::title, false);
  hide(Part::fileIconBox, !s.isFile);
  hide(Part::filename, !s.isFile || s.masked);
  hide(Part::body, s.isFile || s.masked);
  hide(Part::mask, !s.masked);
  hide(Part::unlockButton, s.isFile || !s.isProtected || s.readActive);
  hide(Part::previewButton, !s.isFile);
  hide(Part::folderButton, !s.isFile);
  hide(Part::exportButton, !s.isFile);
  hide(Part::copyButton, s.isFile || (s.isProtected && !s.readActive));
  hide(Part::selection, !editing);
  hide(Part::handle, busy || !editing || !allowsReordering);
  hide(Part::countdown, !s.readActive);
  hide(Part::divider, !s.readActive);
  hide(Part::maskButton, !s.readActive);
  hide(Part::lockButton, !s.readActive);
  hide(Part::groupLabel, s.groupName.empty());
  hide(Part::protection, !s.isProtected);
  hide(Part::editButton, false);
  hide(Part::pinButton, false);

  s.pinned = boolMember(card, "pinned");
  s.pinSymbol = s.pinned ? "bookmark.fill" : "bookmark";
  s.pinLabel = s.pinned ? "상단 고정 해제" : "상단 고정";
  s.selected = selected;
  s.selectionEnabled = !busy;

  wipeString(s.countdown);
  s.countdown = s.readActive ? nativeCardCountdownText(read->remainingSeconds) : "";
  const bool readMasked = s.readActive && read->masked;
  s.maskSymbol = readMasked ? "eye.slash" : "eye";
  s.maskLabel = readMasked ? "내용 표시" : "내용 가리기";

  const std::string named = "‘" + (s.title.empty() ? std::string(kUntitled) : s.title) + "’ ";
  // The copy button is part 13 and the first button 11, so it takes spec 2. The pin and mask names
  // written here are replaced just below, as their labels change with the state.
  for (std::size_t i = kNativeCardFirstButton; i < kNativeCardPartCount; ++i)
    s.accessibleNames[i] = named + buttonSpecs()[i - kNativeCardFirstButton].label;
  s.accessibleNames[index(Part::pinButton)] = named + s.pinLabel;
  s.accessibleNames[index(Part::maskButton)] = named + s.maskLabel;
  s.accessibleNames[index(Part::selection)] = named + kSelectionLabel;
  s.accessibleNames[index(Part::handle)] = named + kHandleLabel;
  s.accessibleNames[index(Part::body)] = named + kBodyLabel;

  s.enabled.fill(true);
  // Stops short of lockButton, so a card can still be locked while it is pending or the list is
  // busy.
  for (std::size_t i = kNativeCardFirstButton; i < index(Part::lockButton); ++i)
    s.enabled[i] = !pending && !busy;
  s.enabled[index(Part::selection)] = !busy;
}

double NativeCardRow::bodyHeight(double width, const TextMeasurer& measurer) const {
  if (isHidden(Part::body))
    return 0;
  // Both width and text must match for the stored height to be used; the old text is wiped before
  // it is replaced, since it may be revealed content.
  if (measuredWidth_ != width || measuredText_ != state_.bodyText) {
    wipeString(measuredText_);
    measuredText_ = state_.bodyText;
    measuredWidth_ = width;
    measuredHeight_ = measurer.wrappedHeight(state_.bodyText, kBodyFontSize, width);
  }
  // A measured 33.4 gives 34 + 3 = 37; a short text measured at 16.2 gives 20 and is raised to 22.
  return std::max(std::ceil(measuredHeight_) + 3, 22.0);
}

void NativeCardRow::layout(double W, double H, const TextMeasurer& measurer) {
  State& s = state_;
  auto& f = s.frames;
  auto at = [&f](Part part) -> Rect& { return f[index(part)]; };
  // Editing moves the content right to make room for the handle, which spans 5 to 27. A file's
  // text starts another 48 further, past the 36 wide icon box and a gap of 12.
  const double inset = s.editing ? 33 : 15;
  const double left = inset + (s.isFile ? 48 : 0);
  const double right = W - 15;
  const double cw = std::max(right - left, 40.0);

  at(Part::fileIconBox) = {inset, 16, 36, 40};
  s.fileIconFrame = {8, 9, 20, 22};
  at(Part::handle) = {5, 16, 22, std::max(H - 32, 36.0)};

  // The room kept at the right for the buttons, plus 24 for the selection box while editing. In a
  // protected memo 300 wide with copy shown and no editing, cw is 270 and r is 78, so the title
  // gets 270 - 78 - 15 - 5 = 172.
  const double r = (s.editing ? 24 : 0) + (isHidden(Part::copyButton) ? 52 : 78);
  const double tw = std::max(cw - r - (s.isProtected ? 15 : 0) - 5, 20.0);
  at(Part::title) = {left, 16, tw, 20};
  const double titleWidth = measurer.lineWidth(s.title, s.titleFontSize, s.titleSemibold);
  // The lock symbol follows the title's text, but a title too long for its box does not push it
  // past the box's end.
  at(Part::protection) = {left + std::min(titleWidth, tw) + 4, 20, 10, 10};

  at(Part::pinButton) = {right - 24, 12, 24, 24};
  at(Part::editButton) = {right - 50, 12, 24, 24};
  at(Part::copyButton) = {right - 76, 12, 24, 24};
  at(Part::selection) = {right - r, 15, 19, 20};

  if (s.isFile) {
    at(Part::filename) = {left, 38, cw, 18};
    at(Part::mask) = {left, 36, cw, 24};
    // Three buttons and two gaps of 6 fill the content width, up to 78 each. A file row 300 wide
    // has cw 222, so each is 70 wide, at 63, 139 and 215, and the last ends at 285, the right
    // edge.
    const double bw = std::min((cw - 12) / 3, 78.0);
    at(Part::previewButton) = {left, 66, bw, 28};
    at(Part::folderButton) = {left + bw + 6, 66, bw, 28};
    at(Part::exportButton) = {left + 2 * (bw + 6), 66, bw, 28};
  } else if (s.masked) {
    at(Part::mask) = {left, 44, std::max(cw - 95, 60.0), 24};
    at(Part::unlockButton) = {right - 87, 42, 87, 28};
  } else {
    at(Part::body) = {left, 40, cw, bodyHeight(cw, measurer)};
  }

  // Raised by 34 while a read is active, clear of the divider and countdown: in a row 150 high it
  // lies at 92 instead of 126.
  at(Part::groupLabel) = {left, H - (s.readActive ? 34 : 0) - 24, cw, 16};
  at(Part::divider) = {left, H - 34, cw, 1};
  at(Part::countdown) = {left, H - 23, std::max(cw - 56, 45.0), 15};
  at(Part::maskButton) = {right - 50, H - 29, 24, 24};
  at(Part::lockButton) = {right - 24, H - 29, 24, 24};
}

std::optional<NativeCardAction> NativeCardRow::buttonAction(NativeCardPart button) const {
  if (index(button) < kNativeCardFirstButton || isHidden(button) || !isEnabled(button))
    return std::nullopt;
  switch (button) {
  case Part::editButton:
    return NativeCardAction::forCard(Kind::edit, id_);
  case Part::pinButton:
    // Carries the opposite of the state shown, so the action says which state is wanted.
    return NativeCardAction::pin(id_, !state_.pinned);
  case Part::copyButton:
    return NativeCardAction::forCard(Kind::copy, id_);
  case Part::previewButton:
    return NativeCardAction::forCard(Kind::preview, id_);
  case Part::folderButton:
    return NativeCardAction::forCard(Kind::revealSource, id_);
  case Part::exportButton:
    return NativeCardAction::forCard(Kind::export_, id_);
  case Part::unlockButton:
    return NativeCardAction::forCard(Kind::unlock, id_);
  case Part::maskButton:
    return NativeCardAction::forCard(Kind::toggleMask, id_);
  case Part::lockButton:
    return NativeCardAction::forCard(Kind::lock, id_);
  default:
    return std::nullopt;
  }
}

std::optional<NativeCardAction>
NativeCardRow::selectionCopy(std::int64_t location, std::int64_t length, std::string text) const {
  // The range is checked in UTF-16 units, not bytes: one emoji outside the basic plane counts as
  // two. A refused text is wiped here, as it may come from a protected card.
  if (state_.masked || state_.isFile || !state_.bodySelectable || location < 0 || length <= 0 ||
      location + length > static_cast<std::int64_t>(unicode::utf16Length(state_.bodyText))) {
    wipeString(text);
    return std::nullopt;
  }
  return NativeCardAction::copySelection(id_, location, location + length, std::move(text));
}

void NativeCardRow::wipe() {
  wipeString(state_.bodyText);
  wipeString(state_.filename);
  wipeString(state_.countdown);
  wipeString(measuredText_);
  state_.bodyText.clear();
  state_.filename.clear();
  state_.countdown.clear();
  state_.bodySelectable = false;
  measuredText_.clear();
  // No real width equals -1, so the next bodyHeight measures again; otherwise the emptied text
  // would match the emptied body and return the old height.
  measuredWidth_ = -1;
}

} // namespace zindle
