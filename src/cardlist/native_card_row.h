// NativeCardRow is the model of one card of the native card list: from the card's
// normalised record, its revealed value and the list's state it works out what
// every part of the row shows (texts, symbols, labels, which parts are hidden or
// disabled) and where each part goes. It never acts itself: a click on one of its
// buttons or a copy from its body becomes a NativeCardAction for the list to pass
// on. The widget that draws it (cardlist/native_cards_view_gtk.cpp) only copies
// this state. Frames are in the row's own coordinates with y growing downwards.
// Main thread only.
#pragma once

#include "base/geometry.h"
#include "base/json.h"
#include "cardlist/native_card_types.h"
#include "platform/text_measurer.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace zindle {

// The row's parts in the order they are stacked, back to front.
enum class NativeCardPart : std::size_t {
  title,
  protection,
  fileIconBox,
  filename,
  mask,
  body,
  countdown,
  groupLabel,
  divider,
  selection,
  handle,
  editButton,
  pinButton,
  copyButton,
  previewButton,
  folderButton,
  exportButton,
  unlockButton,
  maskButton,
  lockButton,
};
inline constexpr std::size_t kNativeCardPartCount = 20;
inline constexpr std::size_t kNativeCardFirstButton =
    static_cast<std::size_t>(NativeCardPart::editButton);

// How a button of a row or of the list's toolbar is made.
struct NativeCardButtonSpec {
  const char* title; // empty: the symbol alone
  const char* symbol;
  const char* label; // tooltip and accessible name
  bool filled;
  bool outline;
};

class NativeCardRow {
public:
  static constexpr const char* kMaskText = "••••••••";
  static constexpr const char* kEmptyMemoText = "내용을 입력해 주세요";
  static constexpr const char* kSelectionLabel = "카드 선택";
  static constexpr const char* kBodyLabel = "메모 내용";
  static constexpr const char* kProtectionDescription = "이 컴퓨터 인증으로 보호됨";
  static constexpr const char* kFileIconDescription = "파일";
  static constexpr const char* kHandleLabel = "순서 이동. 위아래 방향키로 이동할 수 있습니다.";
  static constexpr const char* kHandleTooltip = "드래그하거나 위아래 방향키로 순서 이동";
  static constexpr const char* kUntitled = "카드";
  static constexpr double kBodyFontSize = 14;

  // The nine row buttons, editButton to lockButton in part order.
  static const std::array<NativeCardButtonSpec, 9>& buttonSpecs();

  struct State {
    bool isFile = false;
    bool isProtected = false;
    bool masked = false;
    bool readActive = false;
    bool editing = false;
    double radius = 14;

    std::string title;
    double titleFontSize = 11;
    bool titleSemibold = false;
    double titleWhite = NativeCardStyle::secondary;
    std::string groupName;
    std::string accessibleName;
    std::string protectionSymbol = "lock";
    std::string filename;
    std::string bodyText;
    // The placeholder of an empty memo is not the card's text: it cannot be
    // selected, so it can never be offered for copying.
    bool bodySelectable = false;
    std::string fileIconSymbol = "doc";
    std::string countdown;
    bool pinned = false;
    std::string pinSymbol = "bookmark";
    std::string pinLabel = "상단 고정";
    std::string maskSymbol = "eye";
    std::string maskLabel = "내용 가리기";
    bool selected = false;
    bool selectionEnabled = true;
    // What screen readers call each control: its label after the card's title, as
    // the page names its buttons ("‘장보기’ 카드 편집"); empty for the other parts.
    std::array<std::string, kNativeCardPartCount> accessibleNames;

    std::array<bool, kNativeCardPartCount> hidden{};
    std::array<bool, kNativeCardPartCount> enabled{};
    std::array<Rect, kNativeCardPartCount> frames{};
    Rect fileIconFrame; // inside fileIconBox
  };

  explicit NativeCardRow(std::string id);

  const std::string& id() const { return id_; }
  const State& state() const { return state_; }
  bool isHidden(NativeCardPart part) const { return state_.hidden[index(part)]; }
  bool isEnabled(NativeCardPart part) const { return state_.enabled[index(part)]; }
  const Rect& frame(NativeCardPart part) const { return state_.frames[index(part)]; }

  // Configures the row from the list's normalised card record.
  void update(const Json& card, const NativeCardRead* read, bool pending, bool busy, bool editing,
              bool selected, double radius, bool allowsReordering);

  // Places the parts in a row of this size.
  void layout(double width, double height, const TextMeasurer& measurer);

  // The height of the body in a content width of `width`: 0 when hidden.
  double bodyHeight(double width, const TextMeasurer& measurer) const;

  // What a click on a row button raises; nothing for another part or a disabled or
  // hidden button.
  std::optional<NativeCardAction> buttonAction(NativeCardPart button) const;

  // A copy of the body's selection (UTF-16 location and length, the selected text):
  // nothing for a masked or file row, an empty selection, or the placeholder.
  std::optional<NativeCardAction> selectionCopy(std::int64_t location, std::int64_t length,
                                                std::string text) const;

  // Forgets what the row showed: body, file name and countdown.
  void wipe();

  static std::size_t index(NativeCardPart part) { return static_cast<std::size_t>(part); }

private:
  std::string id_;
  State state_;
  // The last body measurement: the same text in the same width is not measured again.
  mutable std::string measuredText_;
  mutable double measuredWidth_ = -1;
  mutable double measuredHeight_ = 0;
};

// "%02d:%02d 동안 조회할 수 있습니다." of whole seconds rounded up; minutes are not
// wrapped into hours.
std::string nativeCardCountdownText(double remainingSeconds);

} // namespace zindle
