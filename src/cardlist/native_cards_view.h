// NativeCardsView is the model of the native card list: a scrolling column of card
// rows (cardlist/native_card_row.h), a toolbar (add, edit mode, select all, move to
// a group, delete), a centred empty-list text and a one-line notice. It owns no
// card data: the controller pushes the cards, the revealed protected values, the
// ids with a request in flight and the busy flag through update(), and the list
// reports every intent as a NativeCardAction through onAction, every change of
// edit mode through onEditingChanged and the keyboard focus leaving it through
// onFocusLeft. There is one row model per card; the widget
// that draws the list makes widgets only for the rows near the visible area.
// Frames are in the list's own coordinates, y growing downwards. Main thread only.
#pragma once

#include "base/geometry.h"
#include "base/json.h"
#include "cardlist/native_card_reorder.h"
#include "cardlist/native_card_row.h"
#include "cardlist/native_card_types.h"
#include "platform/text_measurer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zindle {

enum class NativeToolbarButton { add, edit, selectAll, moveGroup, delete_ };

class NativeCardsView {
public:
  static constexpr const char* kDefaultEmptyMessage = "첫 번째 항목을 추가해 보세요.";
  static constexpr const char* kAccessibleName = "메모와 파일 카드";
  static constexpr const char* kNoticeLabel = "알림";
  static constexpr double kToolbarHeight = 48;

  struct ToolbarButtonState {
    std::string title;
    std::string label;
    bool hidden = false;
    bool enabled = true;
    Rect frame;
  };
  // The toolbar's buttons in the order of NativeToolbarButton.
  static const std::array<NativeCardButtonSpec, 5>& toolbarSpecs();

  struct Layout {
    double listHeight = 0;     // the scrolling area, above the toolbar
    double contentWidth = 100; // of the document
    double documentHeight = 0;
    Rect emptyLabel;
    Rect toolbar;
    Rect notice;
  };

  explicit NativeCardsView(const TextMeasurer& measurer);

  std::function<void(const NativeCardAction&)> onAction;
  std::function<void()> onEditingChanged;
  // Tab moved the keyboard focus past the list's last control (forward) or Shift+Tab
  // before its first: the page takes it on from the list's place.
  std::function<void(bool forward)> onFocusLeft;
  // Ctrl+F while the keyboard is not in the page: the page's search takes it.
  std::function<void()> onSearchKey;

  void update(const Json& cards, const std::map<std::string, NativeCardRead>& reads,
              const std::set<std::string>& pending, bool busy, double radius, double spacing,
              bool allowsReordering, const std::string& emptyMessage);
  void setEditing(bool editing);
  bool isEditing() const { return editing_; }
  bool isBusy() const { return busy_; }
  bool allowsReordering() const { return allowsReordering_; }
  std::vector<std::string> orderedIDs() const;
  const std::vector<Json>& cards() const { return cards_; }
  const std::map<std::string, NativeCardRead>& reads() const { return reads_; }
  const std::set<std::string>& selected() const { return selected_; }
  double cardRadius() const { return cardRadius_; }
  double cardSpacing() const { return cardSpacing_; }
  const std::string& emptyMessage() const { return emptyMessage_; }
  bool emptyLabelHidden() const { return !cards_.empty(); }

  // The notice: empty hides it. Every toolbar press and every action raised hides
  // it first, so that it never outlives the request it answered.
  void showStatus(const std::string& message, bool isError);
  const std::string& notice() const { return notice_; }
  // Moves on with every change of what the list shows but its layout.
  std::uint64_t revision() const { return revision_; }
  bool noticeIsError() const { return noticeIsError_; }

  // Forgets every revealed value and wipes what the rows show.
  void clearSensitiveContent();

  // The rows of the cards in display order, and one by id (null when none).
  const NativeCardRow* row(const std::string& id) const;
  NativeCardRow* row(const std::string& id);
  // Row frames in the document, in display order, after layout().
  const std::vector<std::pair<std::string, Rect>>& rowFrames() const { return rowFrames_; }
  // The display indices of the rows that meet the document band [top, bottom).
  std::pair<std::size_t, std::size_t> rowsBetween(double top, double bottom) const;

  const ToolbarButtonState& toolbarButton(NativeToolbarButton button) const {
    return toolbar_[static_cast<std::size_t>(button)];
  }

  // The list of size W × H; `scrollContentHeight` is the visible height of the
  // scrolling area, `scrollContentWidth` its width without a scroll bar.
  const Layout& layout(double width, double height, double scrollContentWidth,
                       double scrollContentHeight);
  const Layout& lastLayout() const { return layout_; }

  // What the user does to the list.
  void toolbarClicked(NativeToolbarButton button);
  void rowButtonClicked(const std::string& id, NativeCardPart button);
  void rowSelectionCopied(const std::string& id, std::int64_t location, std::int64_t length,
                          std::string text);
  void rowSelectionChanged(const std::string& id, bool selected);
  void focusLeft(bool forward) {
    if (onFocusLeft)
      onFocusLeft(forward);
  }
  void searchKey() {
    if (onSearchKey)
      onSearchKey();
  }

  // Reordering. A drag may begin only when canReorder() (in edit mode); the drop is
  // accepted only from this list's own drag of a card it shows. Keys move a card
  // in either mode.
  bool canReorder() const { return editing_ && canMoveByKey(); }
  bool canMoveByKey() const { return !busy_ && allowsReordering_; }
  bool dragOperation(bool fromThisList, const std::string& draggedID) const;
  bool acceptDrag(bool fromThisList, const std::string& draggedID, double dropY);
  void moveByKey(const std::string& id, int delta);

  // Row ids that update() removed since the last call; the widget pool takes their
  // widgets back.
  std::vector<std::string> takeRemovedRows();

private:
  void refreshRows();
  void updateToolbar();
  void raise(const NativeCardAction& action);
  std::vector<NativeReorderCard> reorderCards() const;
  std::vector<std::string> selectedInOrder() const;

  const TextMeasurer& measurer_;
  std::vector<Json> cards_;
  std::map<std::string, NativeCardRead> reads_;
  std::set<std::string> pending_;
  std::set<std::string> selected_;
  std::map<std::string, std::unique_ptr<NativeCardRow>> rows_;
  std::vector<std::string> removed_;
  std::vector<std::pair<std::string, Rect>> rowFrames_;
  std::array<ToolbarButtonState, 5> toolbar_;
  Layout layout_;
  std::string emptyMessage_ = kDefaultEmptyMessage;
  std::string notice_;
  bool noticeIsError_ = false;
  bool editing_ = false;
  bool busy_ = false;
  bool allowsReordering_ = true;
  double cardRadius_ = 14;
  double cardSpacing_ = 10;
  std::uint64_t revision_ = 0;
};

} // namespace zindle
