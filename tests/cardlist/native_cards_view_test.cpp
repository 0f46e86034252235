/*
 * Checks the list view on its own: which cards it keeps, how it lays them out, and how toolbar,
 * row, key and drag events become actions. The fixture passes cards in through update, then calls
 * layout, and records whatever the view raises through onAction and onEditingChanged. The view
 * reports a request but doesn't carry it out; a new order, for example, appears only when a later
 * update brings it. Selection, edit mode, reads and the notice live in the view between updates.
 */
#include "cardlist/native_cards_view.h"

#include "support/fixed_text_measurer.h"

#include <gtest/gtest.h>

#include <limits>

namespace zindle::native_cards_view_test {
namespace {

using Kind = NativeCardAction::Kind;
using Part = NativeCardPart;

// The value is derived from the ID, so a test can tell whose text a row shows.
Json card(std::string id, bool pinned = false, std::string type = "text") {
  return {{"id", id}, {"type", type}, {"title", id}, {"value", "v " + id}, {"pinned", pinned}};
}

// The callbacks capture this, so a fixture must stay where it was built and not be copied or
// moved.
struct ListFixture {
  // Declared before the view because members are built in declaration order and the view's
  // initialiser uses the measurer.
  test::FixedTextMeasurer measurer;
  NativeCardsView view{measurer};
  std::vector<NativeCardAction> actions;
  int editingChanges = 0;

  ListFixture() {
    view.onAction = [this](const NativeCardAction& a) { actions.push_back(a); };
    view.onEditingChanged = [this] { ++editingChanges; };
  }
  void show(const Json& cards, std::map<std::string, NativeCardRead> reads = {}, bool busy = false,
            bool reorder = true) {
    view.update(cards, reads, {}, busy, 14, 10, reorder, NativeCardsView::kDefaultEmptyMessage);
    // Row frames come from layout, not from update. The arguments are a 400 by 600 view, the
    // content width and a visible height of 552, which leaves 48 at the bottom for the toolbar.
    view.layout(400, 600, 400, 552);
  }
};

TEST(NativeCardsView, UpdateFiltersNormalisesAndSortsPinnedFirst) {
  ListFixture f;
  const Json cards = Json::array({
      card("a"),
      {{"id", "dup"}, {"type", "note"}}, // dropped for its type...
      {{"id", "dup"}, {"type", "text"}}, // ...and its id is taken: dropped too
      {{"id", ""}, {"type", "text"}},
      {{"type", "text"}},
      card("p1", true),
      card("a"),
      {{"id", "s"}, {"type", "text"}, {"protected", true}, {"value", "secret"}, {"groupName", "G"}},
      card("p2", true),
      "not a card",
  });
  f.show(cards);
  // Pinned cards move to the front and the order within each group is kept. Of the two cards named
  // "a" the first one stays; entries with an empty or missing ID, or that are no object, are
  // dropped.
  EXPECT_EQ(f.view.orderedIDs(), (std::vector<std::string>{"p1", "p2", "a", "s"}));
  const Json& s = f.view.cards()[3];
  // The value of a protected card is removed even though the input held one, so its text can reach
  // a row only through a read. Missing fields get defaults, as the title and pinned checks show.
  EXPECT_FALSE(s.contains("value"));
  EXPECT_EQ(s["groupName"], "G");
  EXPECT_EQ(s["title"], "");
  EXPECT_EQ(s["pinned"], false);
  EXPECT_EQ(f.view.cards()[2]["value"], "v a");
}

TEST(NativeCardsView, RadiusAndSpacingAreClamped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double radius, spacing, wantRadius, wantSpacing;
  };
  for (const Case& c :
       std::vector<Case>{{40, 2, 24, 4}, {-3, 30, 0, 24}, {nan, nan, 0, 4}, {14, 10, 14, 10}}) {
    ListFixture f;
    f.view.update(Json::array(), {}, {}, false, c.radius, c.spacing, true, "");
    EXPECT_EQ(f.view.cardRadius(), c.wantRadius) << c.radius;
    EXPECT_EQ(f.view.cardSpacing(), c.wantSpacing) << c.spacing;
  }
}

TEST(NativeCardsView, ReadsAndSelectionOnlyNameShownCards) {
  ListFixture f;
  f.show(Json::array({card("a"), card("b")}));
  f.view.setEditing(true);
  f.view.rowSelectionChanged("a", true);
  f.view.rowSelectionChanged("b", true);
  // A read is passed for "a" although the card is gone; it must be discarded along with the
  // selection and the row.
  f.show(Json::array({card("b")}), {{"a", {"x", 10, false}}, {"b", {"y", 10, false}}});
  EXPECT_EQ(f.view.selected(), (std::set<std::string>{"b"}));
  EXPECT_EQ(f.view.reads().size(), 1u);
  EXPECT_EQ(f.view.row("a"), nullptr);
  EXPECT_EQ(f.view.takeRemovedRows(), (std::vector<std::string>{"a"}));
  // Taking the removed rows empties the list, so each removal is handed over once.
  EXPECT_TRUE(f.view.takeRemovedRows().empty());
}

TEST(NativeCardsView, ToolbarFollowsEditModeAndSelection) {
  ListFixture f;
  f.show(Json::array({card("a"), card("b"), card("c")}));
  // Asks the view afresh at every call, since titles and flags change with each click.
  auto button = [&f](NativeToolbarButton b) { return f.view.toolbarButton(b); };
  EXPECT_FALSE(button(NativeToolbarButton::add).hidden);
  EXPECT_TRUE(button(NativeToolbarButton::delete_).hidden);

  f.view.toolbarClicked(NativeToolbarButton::edit);
  EXPECT_TRUE(f.view.isEditing());
  EXPECT_EQ(f.editingChanges, 1);
  EXPECT_EQ(button(NativeToolbarButton::edit).title, "완료");
  EXPECT_TRUE(button(NativeToolbarButton::add).hidden);
  EXPECT_FALSE(button(NativeToolbarButton::delete_).enabled);

  f.view.toolbarClicked(NativeToolbarButton::selectAll);
  EXPECT_EQ(f.view.selected().size(), 3u);
  EXPECT_EQ(button(NativeToolbarButton::selectAll).title, "선택 해제");
  EXPECT_EQ(button(NativeToolbarButton::delete_).title, "삭제 3");
  // Raising the delete action leaves the selection alone, so the move that follows still names all
  // three cards, in list order.
  f.view.toolbarClicked(NativeToolbarButton::delete_);
  f.view.toolbarClicked(NativeToolbarButton::moveGroup);
  const std::vector<std::string> all = {"a", "b", "c"};
  EXPECT_EQ(f.actions,
            (std::vector<NativeCardAction>{NativeCardAction::forCards(Kind::delete_, all),
                                           NativeCardAction::forCards(Kind::moveGroup, all)}));

  f.view.rowSelectionChanged("b", false);
  EXPECT_EQ(button(NativeToolbarButton::selectAll).title, "전체 선택");
  f.view.toolbarClicked(NativeToolbarButton::selectAll); // one missing: selects all
  EXPECT_EQ(f.view.selected().size(), 3u);
  f.view.toolbarClicked(NativeToolbarButton::selectAll); // all: clears
  EXPECT_TRUE(f.view.selected().empty());

  f.view.rowSelectionChanged("c", true);
  f.view.toolbarClicked(NativeToolbarButton::edit); // off: the selection goes
  EXPECT_TRUE(f.view.selected().empty());
  EXPECT_EQ(f.editingChanges, 2);
  f.view.setEditing(false); // no change, no call
  EXPECT_EQ(f.editingChanges, 2);

  f.view.toolbarClicked(NativeToolbarButton::add);
  EXPECT_EQ(f.actions.back(), NativeCardAction::add("text"));
}

TEST(NativeCardsView, BusyDisablesTheToolbar) {
  ListFixture f;
  // Busy is more than a look: a click that arrives anyway raises no action.
  f.show(Json::array({card("a")}), {}, true);
  EXPECT_FALSE(f.view.toolbarButton(NativeToolbarButton::add).enabled);
  EXPECT_FALSE(f.view.toolbarButton(NativeToolbarButton::edit).enabled);
  f.view.toolbarClicked(NativeToolbarButton::add);
  EXPECT_TRUE(f.actions.empty());
}

TEST(NativeCardsView, RowHeightsAgreeWithTheMeasuredBody) {
  ListFixture f;
  const Json protectedMemo = {{"id", "s"}, {"type", "text"}, {"protected", true}};
  Json grouped = card("g");
  grouped["value"] = std::string(100, 'x');
  grouped["groupName"] = "G";
  f.show(Json::array({card("m"),
                      card("f", false, "file"),
                      protectedMemo,
                      grouped,
                      {{"id", "r"}, {"type", "text"}, {"protected", true}}}),
         {{"r", {"open", 30, false}}});
  // Content width 400: a memo body is 400 - 28 - 15 - 15 = 342 wide, 48 characters a line.
  const auto& frames = f.view.rowFrames();
  // The frames are indexed below, so a wrong count has to end the test here.
  ASSERT_EQ(frames.size(), 5u);
  const double oneLine = std::ceil(17.5) + 3; // 21 → at least 22
  // Rows are 400 - 28 = 372 wide. One line gives ceil(17.5) + 3 = 21, raised to the minimum of 22,
  // and 53 for the rest of the row makes 75.
  EXPECT_EQ(frames[0].second, (Rect{14, 0, 372, std::max(oneLine, 22.0) + 53}));
  EXPECT_EQ(frames[1].second.height, 108);
  // The heights of files and locked memos are fixed and don't depend on any text.
  EXPECT_EQ(frames[2].second.height, 84);
  // At 48 characters a line, 100 characters take 3 lines: ceil(52.5) + 3 = 56, plus 53, plus 24
  // for the group name, makes 133.
  EXPECT_EQ(frames[3].second.height, std::ceil(3 * 17.5) + 3 + 53 + 24);
  // An open read adds 34 for its countdown to the 75 of a one-line memo.
  EXPECT_EQ(frames[4].second.height, 22 + 53 + 34);
  EXPECT_EQ(frames[1].second.y, frames[0].second.height + 10);
  // The row's own body frame has the height the list reserved for it.
  EXPECT_EQ(f.view.row("g")->frame(Part::body).height, std::ceil(3 * 17.5) + 3);
}

TEST(NativeCardsView, EmptyListFillsTheVisibleAreaExactly) {
  ListFixture f;
  f.view.update(Json::array(), {}, {}, false, 14, 10, true, "검색 결과가 없어요.");
  const auto& l = f.view.layout(400, 600, 400, 552);
  EXPECT_FALSE(f.view.emptyLabelHidden());
  EXPECT_EQ(f.view.emptyMessage(), "검색 결과가 없어요.");
  // The document is exactly as high as the visible area, so an empty list has nothing to scroll.
  EXPECT_EQ(l.documentHeight, 552);
  EXPECT_EQ(l.listHeight, 552);
  EXPECT_EQ(l.toolbar, (Rect{10, 552, 380, 40}));
  // The notice ends at 518 + 30 = 548, 4 above the toolbar.
  EXPECT_EQ(l.notice, (Rect{16, 518, 368, 30}));
  // Button frames are relative to the toolbar: 318 + 62 = 380 is its right edge.
  EXPECT_EQ(f.view.toolbarButton(NativeToolbarButton::edit).frame, (Rect{318, 4, 62, 32}));
}

TEST(NativeCardsView, OnlyRowsNearTheVisibleBandAreFound) {
  ListFixture f;
  Json cards = Json::array();
  for (int i = 0; i < 100; ++i)
    cards.push_back(card("c" + std::to_string(i)));
  f.show(cards);
  // Each row is 75 high plus 10 of spacing.
  EXPECT_EQ(f.view.rowsBetween(0, 552), (std::pair<std::size_t, std::size_t>{0, 7}));
  // Row 9 ends at 765 + 75 = 840 and row 11 starts at 935, which leaves row 10 alone.
  EXPECT_EQ(f.view.rowsBetween(850, 900), (std::pair<std::size_t, std::size_t>{10, 11}));
  // Beyond the last row both ends equal the count: an empty range, and no index out of bounds.
  EXPECT_EQ(f.view.rowsBetween(1e6, 1e6 + 500), (std::pair<std::size_t, std::size_t>{100, 100}));
}

TEST(NativeCardsView, ClearSensitiveContentForgetsRevealedValues) {
  ListFixture f;
  Json revealed = {{"id", "s"}, {"type", "text"}, {"protected", true}};
  f.show(Json::array({revealed, card("a")}), {{"s", {"secret", 30, false}}});
  EXPECT_EQ(f.view.row("s")->state().bodyText, "secret");
  // Takes effect without an update. Only what a read had revealed is forgotten; the unprotected
  // card keeps its text.
  f.view.clearSensitiveContent();
  EXPECT_TRUE(f.view.reads().empty());
  EXPECT_TRUE(f.view.row("s")->state().masked);
  EXPECT_EQ(f.view.row("s")->state().bodyText, "");
  EXPECT_EQ(f.view.row("a")->state().bodyText, "v a");
}

TEST(NativeCardsView, RowEventsBecomeActions) {
  ListFixture f;
  f.show(Json::array({card("a")}));
  f.view.rowButtonClicked("a", Part::editButton);
  f.view.rowSelectionCopied("a", 0, 1, "v");
  // A click can arrive for a row whose card has just gone; it is ignored.
  f.view.rowButtonClicked("gone", Part::editButton);
  EXPECT_EQ(f.actions,
            (std::vector<NativeCardAction>{NativeCardAction::forCard(Kind::edit, "a"),
                                           NativeCardAction::copySelection("a", 0, 1, "v")}));
}

TEST(NativeCardsView, ANoticeDoesNotOutliveTheNextRequest) {
  ListFixture f;
  f.show(Json::array({card("a")}));
  // What the controller does with an action: some answer with an error at once.
  f.view.onAction = [&f](const NativeCardAction& a) {
    if (a.kind == Kind::copy)
      f.view.showStatus("복사하지 못했어요.", true);
  };
  // Edit comes last because it turns edit mode on, in which the add button is hidden.
  const std::function<void()> requests[] = {
      [&] { f.view.rowButtonClicked("a", Part::editButton); },
      [&] { f.view.rowSelectionCopied("a", 0, 1, "v"); },
      [&] { f.view.toolbarClicked(NativeToolbarButton::add); },
      [&] { f.view.toolbarClicked(NativeToolbarButton::edit); },
  };
  for (const auto& request : requests) {
    f.view.showStatus("앱으로 돌아와 다시 시도해주세요.", true);
    request();
    EXPECT_EQ(f.view.notice(), "");
    EXPECT_FALSE(f.view.noticeIsError());
  }
  // Switches edit mode off again after the loop left it on.
  f.view.toolbarClicked(NativeToolbarButton::edit);
  f.view.showStatus("앱으로 돌아와 다시 시도해주세요.", true);
  // The old notice must be cleared before onAction runs. Cleared afterwards, the error that the
  // handler sets during the call would be lost.
  f.view.rowButtonClicked("a", Part::copyButton);
  EXPECT_EQ(f.view.notice(), "복사하지 못했어요.") << "the new request's own answer stays";
}

TEST(NativeCardsView, DropsAndKeysReorderOnlyWhenAllowed) {
  ListFixture f;
  f.show(Json::array({card("p", true), card("a"), card("b"), card("c")}));
  // Not in edit mode: no drag, but Alt+↓ moves the card.
  EXPECT_FALSE(f.view.dragOperation(true, "a"));
  f.view.moveByKey("a", 1);
  EXPECT_EQ(f.actions, std::vector<NativeCardAction>{
                           NativeCardAction::forCards(Kind::reorder, {"p", "b", "a", "c"})});
  f.actions.clear();

  f.view.setEditing(true);
  // Laid out again after the mode change, because the drop position below is taken from the row
  // frames.
  f.view.layout(400, 600, 400, 552);
  EXPECT_TRUE(f.view.dragOperation(true, "a"));
  EXPECT_FALSE(f.view.dragOperation(false, "a")); // another widget's drag
  EXPECT_FALSE(f.view.dragOperation(true, "zz"));

  // The only pinned card has no peer.
  EXPECT_FALSE(f.view.acceptDrag(true, "p", 1000));
  // Where it already is: accepted, raises nothing.
  const double midA = f.view.rowFrames()[1].second.y + 1;
  EXPECT_TRUE(f.view.acceptDrag(true, "a", midA));
  EXPECT_TRUE(f.actions.empty());
  // Above everything: first of the unpinned.
  EXPECT_TRUE(f.view.acceptDrag(true, "c", -5));
  f.view.moveByKey("a", -1); // across the pinned boundary
  f.view.moveByKey("c", 1);  // past the end
  f.view.moveByKey("b", 1);
  // Both orders start from p, a, b, c, since no update has applied the earlier move or drop.
  EXPECT_EQ(f.actions, (std::vector<NativeCardAction>{
                           NativeCardAction::forCards(Kind::reorder, {"p", "c", "a", "b"}),
                           NativeCardAction::forCards(Kind::reorder, {"p", "a", "c", "b"})}));

  // Filtered or busy: nothing.
  ListFixture filtered;
  filtered.show(Json::array({card("a"), card("b")}), {}, false, false);
  filtered.view.setEditing(true);
  // An arrow move doesn't need edit mode, as shown above, so only the reorder flag can be what
  // stops it here.
  filtered.view.moveByKey("a", 1);
  EXPECT_FALSE(filtered.view.acceptDrag(true, "a", 1000));
  ListFixture busy;
  // Reordering is allowed here, which leaves busy as the reason that nothing is raised.
  busy.show(Json::array({card("a"), card("b")}), {}, true);
  busy.view.setEditing(true);
  busy.view.moveByKey("a", 1);
  EXPECT_TRUE(filtered.actions.empty());
  EXPECT_TRUE(busy.actions.empty());
}

} // namespace
} // namespace zindle::native_cards_view_test
