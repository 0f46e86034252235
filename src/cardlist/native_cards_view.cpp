/*
 * Keeps the list's state and turns it into row models, toolbar states and frames for a widget to
 * draw, and turns the user's input into actions. update() replaces the cards, reads and flags,
 * then refreshRows() hands them to the row models and updateToolbar() derives the buttons.
 * layout() computes the frames from that state and has to run before rowsBetween() or a drop,
 * which read the frames it left. Input changes the selection and the edit mode here, but not the
 * card order: a reorder goes out through raise() and shows once an update() brings the cards in
 * their new order.
 */
#include "cardlist/native_cards_view.h"

#include "base/secret_bytes.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace zindle {
namespace {

using Kind = NativeCardAction::Kind;

double clamped(double value, double low, double high) {
  // NaN compares false with both bounds, so std::clamp would pass it on and it would spread into
  // every frame computed from it.
  if (std::isnan(value))
    return low;
  return std::clamp(value, low, high);
}

} // namespace

// The order has to match NativeToolbarButton, whose values index both this array and toolbar_.
const std::array<NativeCardButtonSpec, 5>& NativeCardsView::toolbarSpecs() {
  static const std::array<NativeCardButtonSpec, 5> specs = {{
      {"항목 추가", "plus", "항목 추가", true, false},
      {"편집", "line.3.horizontal", "항목 편집", false, true},
      {"전체 선택", "checkmark.circle", "모든 항목 선택", false, true},
      {"그룹 이동", "folder", "선택한 카드 그룹 이동", false, true},
      {"삭제", "trash", "선택한 항목 삭제", false, true},
  }};
  return specs;
}

NativeCardsView::NativeCardsView(const TextMeasurer& measurer) : measurer_(measurer) {
  // Only the title and the label start from the specs. updateToolbar() then derives what is hidden
  // and enabled, and retitles the buttons whose text depends on the state.
  for (std::size_t i = 0; i < toolbar_.size(); ++i) {
    toolbar_[i].title = toolbarSpecs()[i].title;
    toolbar_[i].label = toolbarSpecs()[i].label;
  }
  updateToolbar();
}

void NativeCardsView::update(const Json& cards, const std::map<std::string, NativeCardRead>& reads,
                             const std::set<std::string>& pending, bool busy, double radius,
                             double spacing, bool allowsReordering,
                             const std::string& emptyMessage) {
  // Pinned cards come first and both groups keep their input order: A, B pinned, C, D pinned gives
  // B, D, A, C.
  std::vector<Json> pinned;
  std::vector<Json> others;
  std::unordered_set<std::string> seen;
  if (cards.is_array()) {
    for (const Json& card : cards) {
      if (!card.is_object())
        continue;
      const std::optional<std::string> id = stringMember(card, "id");
      // The id counts as seen before its type is looked at: a later card of the
      // same id is dropped even when the first was.
      if (!id || id->empty() || !seen.insert(*id).second)
        continue;
      const std::optional<std::string> type = stringMember(card, "type");
      if (type != "text" && type != "file")
        continue;
      // A protected card's value is left out even when the input carries one. A revealed value
      // reaches its row through reads_ alone, so wiping reads_ and the rows is enough to forget
      // it.
      const bool isProtected = boolMember(card, "protected");
      Json normal = {{"id", *id},
                     {"type", *type},
                     {"title", stringMember(card, "title").value_or("")},
                     {"pinned", boolMember(card, "pinned")},
                     {"protected", isProtected}};
      if (auto group = stringMember(card, "groupName"))
        normal["groupName"] = *group;
      if (!isProtected)
        normal["value"] = stringMember(card, "value").value_or("");
      (boolMember(card, "pinned") ? pinned : others).push_back(std::move(normal));
    }
  }
  // The old copies are wiped before the assignment frees their memory, since freed strings would
  // keep the text readable. The same holds for reads_ below.
  for (Json& card : cards_)
    wipeJson(card);
  cards_ = std::move(pinned);
  std::move(others.begin(), others.end(), std::back_inserter(cards_));

  std::set<std::string> ids;
  for (const Json& card : cards_)
    ids.insert(card["id"].get<std::string>());
  for (auto& [id, read] : reads_)
    wipeString(read.value);
  reads_.clear();
  // A read for a card that is no longer in the list is dropped, so no revealed value is held
  // without a row to show it.
  for (const auto& [id, read] : reads)
    if (ids.count(id))
      reads_.emplace(id, read);
  pending_ = pending;
  busy_ = busy;
  allowsReordering_ = allowsReordering;
  emptyMessage_ = emptyMessage;
  cardRadius_ = clamped(radius, 0, 24);
  cardSpacing_ = clamped(spacing, 4, 24);
  // Keeps selected_ a subset of the cards. updateToolbar() compares the two sizes to tell whether
  // everything is selected and relies on this.
  std::erase_if(selected_, [&ids](const std::string& id) { return !ids.count(id); });

  // Rows of cards that went are wiped and their ids noted for takeRemovedRows(), so that the
  // widgets can be given back. Rows of remaining cards keep their model object; refreshRows()
  // brings them up to date and makes the missing ones.
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (ids.count(it->first)) {
      ++it;
      continue;
    }
    it->second->wipe();
    removed_.push_back(it->first);
    it = rows_.erase(it);
  }
  refreshRows();
}

// Leaving edit mode drops the selection. The callback runs last, when rows and toolbar already
// show the new mode, and is skipped when the mode was the same.
void NativeCardsView::setEditing(bool editing) {
  const bool changed = editing != editing_;
  editing_ = editing;
  if (!editing)
    selected_.clear();
  refreshRows();
  if (changed && onEditingChanged)
    onEditingChanged();
}

std::vector<std::string> NativeCardsView::orderedIDs() const {
  std::vector<std::string> ids;
  ids.reserve(cards_.size());
  for (const Json& card : cards_)
    if (auto id = stringMember(card, "id"))
      ids.push_back(std::move(*id));
  return ids;
}

void NativeCardsView::showStatus(const std::string& message, bool isError) {
  notice_ = message;
  noticeIsError_ = isError;
  ++revision_;
}

// The cards, the selection and the edit mode stay; only revealed text goes. The rows are wiped
// first and then refreshed without reads, so a protected card falls back to what its model shows
// when it has none.
void NativeCardsView::clearSensitiveContent() {
  for (auto& [id, read] : reads_)
    wipeString(read.value);
  reads_.clear();
  for (Json& card : cards_) {
    if (boolMember(card, "protected") && card.contains("value")) {
      wipeJson(card["value"]);
      card.erase("value");
    }
  }
  for (auto& [id, row] : rows_)
    row->wipe();
  refreshRows();
}

const NativeCardRow* NativeCardsView::row(const std::string& id) const {
  const auto it = rows_.find(id);
  return it == rows_.end() ? nullptr : it->second.get();
}

NativeCardRow* NativeCardsView::row(const std::string& id) {
  const auto it = rows_.find(id);
  return it == rows_.end() ? nullptr : it->second.get();
}

// Makes the row model of a new card and pushes the whole state into each card's row. It expects
// cards_ to hold unique, non-empty ids, as update() ensures, and does not remove rows.
void NativeCardsView::refreshRows() {
  for (const Json& card : cards_) {
    const std::string id = card["id"].get<std::string>();
    auto& slot = rows_[id];
    if (!slot)
      slot = std::make_unique<NativeCardRow>(id);
    const auto read = reads_.find(id);
    slot->update(card, read == reads_.end() ? nullptr : &read->second, pending_.count(id) > 0,
                 busy_, editing_, selected_.count(id) > 0, cardRadius_, allowsReordering_);
  }
  updateToolbar();
}

void NativeCardsView::updateToolbar() {
  // refreshRows() and rowSelectionChanged() both end here, so this one step moves the revision on
  // for their changes too.
  ++revision_;
  auto& add = toolbar_[static_cast<std::size_t>(NativeToolbarButton::add)];
  auto& edit = toolbar_[static_cast<std::size_t>(NativeToolbarButton::edit)];
  auto& all = toolbar_[static_cast<std::size_t>(NativeToolbarButton::selectAll)];
  auto& move = toolbar_[static_cast<std::size_t>(NativeToolbarButton::moveGroup)];
  auto& remove = toolbar_[static_cast<std::size_t>(NativeToolbarButton::delete_)];
  add.hidden = editing_;
  add.enabled = !busy_;
  all.hidden = move.hidden = remove.hidden = !editing_;
  edit.enabled = !busy_;
  edit.title = editing_ ? "완료" : "편집";
  edit.label = editing_ ? "항목 편집 완료" : "항목 편집";
  // Comparing sizes is enough because ids are unique and the selection is a subset of the cards.
  // An empty list does not count as fully selected, so its button keeps the select title.
  const bool everything = !cards_.empty() && cards_.size() == selected_.size();
  all.title = everything ? "선택 해제" : "전체 선택";
  all.enabled = !busy_ && !cards_.empty();
  remove.title = selected_.empty() ? "삭제" : "삭제 " + std::to_string(selected_.size());
  remove.enabled = move.enabled = !busy_ && !selected_.empty();
}

// Stacks the rows from the top and places the toolbar, notice and empty text. A memo's height
// depends on its wrapped text, so the body width comes first: with a content width of 400 it is
// 400 - 28 - 15 - 15 = 342, or 324 in edit mode, where the left inset is 33. It never goes below
// 40. The returned reference is to layout_ and changes with the next call.
const NativeCardsView::Layout&
NativeCardsView::layout(double W, double H, double scrollContentWidth, double scrollContentHeight) {
  Layout& l = layout_;
  l.listHeight = std::max(H - kToolbarHeight, 0.0);
  const double C = std::max(scrollContentWidth, 100.0);
  l.contentWidth = C;
  const double bodyWidth = std::max(C - 28 - (editing_ ? 33 : 15) - 15, 40.0);

  rowFrames_.clear();
  rowFrames_.reserve(cards_.size());
  double y = 0;
  for (const Json& card : cards_) {
    const std::string& id = card["id"].get_ref<const std::string&>();
    NativeCardRow* r = row(id);
    if (!r)
      continue;
    const auto& s = r->state();
    double u = 0;
    if (s.isFile)
      u = 108;
    else if (s.masked)
      u = 84;
    else
      u = r->bodyHeight(bodyWidth, measurer_) + 53;
    // A file card with a group label and no active read is 108 + 24 = 132 high. With a spacing of
    // 10 the next card starts 142 further down.
    const double h =
        u + (s.readActive ? 34 : 0) + (r->isHidden(NativeCardPart::groupLabel) ? 0 : 24);
    const Rect frame{14, y, C - 28, h};
    r->layout(frame.width, frame.height, measurer_);
    rowFrames_.emplace_back(id, frame);
    y += h + cardSpacing_;
  }
  // y already includes the spacing after the last card. Two cards of 108 and 84 with spacing 10
  // end at y = 212, which makes the document 224 high unless the visible area is taller.
  y = rowFrames_.empty() ? 12 : y + 12;

  l.emptyLabel = {20, 32, C - 40, 24};
  l.documentHeight = std::max(scrollContentHeight, y);
  l.toolbar = {10, l.listHeight, std::max(W - 20, 0.0), 40};
  const double T = l.toolbar.width;
  auto place = [this](NativeToolbarButton b, Rect frame) {
    toolbar_[static_cast<std::size_t>(b)].frame = frame;
  };
  // Edit, add and delete are placed from the right edge, the other two from the left. With T =
  // 380, add covers 212 to 310 and delete 250 to 314; they may overlap because edit mode hides add
  // and shows delete.
  place(NativeToolbarButton::edit, {T - 62, 4, 62, 32});
  place(NativeToolbarButton::add, {T - 168, 4, 98, 32});
  place(NativeToolbarButton::selectAll, {0, 4, 80, 32});
  place(NativeToolbarButton::moveGroup, {84, 4, 78, 32});
  place(NativeToolbarButton::delete_, {T - 130, 4, 64, 32});
  // The notice lies over the rows: its bottom edge is at H - 52, four units above the toolbar.
  l.notice = {16, std::max(H - 82, 0.0), std::max(W - 32, 0.0), 30};
  return l;
}

// Two binary searches, which need the frames sorted by y as layout() leaves them. A row that ends
// exactly at top or starts exactly at bottom is left out. The result is a half-open index range,
// with equal ends when no row meets the band.
std::pair<std::size_t, std::size_t> NativeCardsView::rowsBetween(double top, double bottom) const {
  const auto first =
      std::partition_point(rowFrames_.begin(), rowFrames_.end(), [top](const auto& entry) {
        return entry.second.y + entry.second.height <= top;
      });
  const auto last = std::partition_point(
      first, rowFrames_.end(), [bottom](const auto& entry) { return entry.second.y < bottom; });
  return {static_cast<std::size_t>(first - rowFrames_.begin()),
          static_cast<std::size_t>(last - rowFrames_.begin())};
}

void NativeCardsView::raise(const NativeCardAction& action) {
  // The notice tells of the last thing done: a new request takes it away, and its
  // own answer may bring another.
  showStatus("", false);
  if (onAction)
    onAction(action);
}

// selected_ is sorted by id, so the ids are filtered from the display order instead; an action on
// several cards then names them as the user sees them.
std::vector<std::string> NativeCardsView::selectedInOrder() const {
  std::vector<std::string> ids = orderedIDs();
  std::erase_if(ids, [this](const std::string& id) { return !selected_.count(id); });
  return ids;
}

// Repeats the check of hidden and enabled because a press can also come from a keyboard shortcut,
// which no insensitive widget stops.
void NativeCardsView::toolbarClicked(NativeToolbarButton button) {
  const ToolbarButtonState& state = toolbarButton(button);
  if (state.hidden || !state.enabled)
    return;
  showStatus("", false);
  switch (button) {
  case NativeToolbarButton::add:
    return raise(NativeCardAction::add("text"));
  case NativeToolbarButton::edit:
    editing_ = !editing_;
    if (!editing_)
      selected_.clear();
    refreshRows();
    if (onEditingChanged)
      onEditingChanged();
    return;
  case NativeToolbarButton::selectAll: {
    std::set<std::string> all;
    for (const std::string& id : orderedIDs())
      all.insert(id);
    // A second press on a full selection clears it.
    selected_ = selected_ == all ? std::set<std::string>{} : std::move(all);
    return refreshRows();
  }
  case NativeToolbarButton::moveGroup:
  case NativeToolbarButton::delete_: {
    std::vector<std::string> ids = selectedInOrder();
    if (ids.empty())
      return;
    return raise(NativeCardAction::forCards(
        button == NativeToolbarButton::moveGroup ? Kind::moveGroup : Kind::delete_,
        std::move(ids)));
  }
  }
}

void NativeCardsView::rowButtonClicked(const std::string& id, NativeCardPart button) {
  if (const NativeCardRow* r = row(id))
    if (auto action = r->buttonAction(button))
      raise(*action);
}

void NativeCardsView::rowSelectionCopied(const std::string& id, std::int64_t location,
                                         std::int64_t length, std::string text) {
  std::optional<NativeCardAction> action;
  if (const NativeCardRow* r = row(id))
    action = r->selectionCopy(location, length, std::move(text));
  // The selection is revealed text: what is left of it here goes wiped.
  wipeString(text);
  if (!action)
    return;
  raise(*action);
  // The handler gets the action by reference and has returned by now, so a handler that needs the
  // text for longer has to copy it.
  wipeString(action->text);
}

// Refreshes the one row that changed rather than the whole list. An id without a row is ignored,
// which keeps selected_ a subset of the cards.
void NativeCardsView::rowSelectionChanged(const std::string& id, bool selected) {
  if (!row(id))
    return;
  if (selected)
    selected_.insert(id);
  else
    selected_.erase(id);
  NativeCardRow* r = row(id);
  for (const Json& card : cards_) {
    if (card["id"] != id)
      continue;
    const auto read = reads_.find(id);
    r->update(card, read == reads_.end() ? nullptr : &read->second, pending_.count(id) > 0, busy_,
              editing_, selected, cardRadius_, allowsReordering_);
    break;
  }
  updateToolbar();
}

// Pairs each card with the vertical middle of its row, which a drop position is compared with. A
// card without a frame, as before the first layout(), gets 0.
std::vector<NativeReorderCard> NativeCardsView::reorderCards() const {
  std::vector<NativeReorderCard> list;
  list.reserve(cards_.size());
  std::map<std::string, double> mids;
  for (const auto& [id, frame] : rowFrames_)
    mids[id] = frame.y + frame.height / 2;
  for (const Json& card : cards_) {
    const std::string id = card["id"].get<std::string>();
    const auto mid = mids.find(id);
    list.push_back({id, boolMember(card, "pinned"), mid == mids.end() ? 0 : mid->second});
  }
  return list;
}

bool NativeCardsView::dragOperation(bool fromThisList, const std::string& draggedID) const {
  if (!canReorder() || !fromThisList)
    return false;
  return std::any_of(cards_.begin(), cards_.end(),
                     [&draggedID](const Json& card) { return card["id"] == draggedID; });
}

bool NativeCardsView::acceptDrag(bool fromThisList, const std::string& draggedID, double dropY) {
  if (!dragOperation(fromThisList, draggedID))
    return false;
  const auto ids = nativeCardOrderAfterDrop(reorderCards(), draggedID, dropY);
  if (!ids)
    return false;
  // A drop that leaves the order as it was is still accepted, but raises no action.
  if (*ids != orderedIDs())
    raise(NativeCardAction::forCards(Kind::reorder, *ids));
  return true;
}

void NativeCardsView::moveByKey(const std::string& id, int delta) {
  if (!canMoveByKey())
    return;
  if (auto ids = nativeCardOrderAfterKey(reorderCards(), id, delta))
    raise(NativeCardAction::forCards(Kind::reorder, std::move(*ids)));
}

std::vector<std::string> NativeCardsView::takeRemovedRows() {
  std::vector<std::string> removed;
  // Swapping empties removed_, so each removed id is handed out once.
  removed.swap(removed_);
  return removed;
}

} // namespace zindle
