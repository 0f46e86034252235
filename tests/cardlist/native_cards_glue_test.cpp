/*
 * Runs the native card list inside a whole app built on fakes, to check how page messages, the
 * card store, read leases and locking reach it. A layout report from the page comes first in each
 * test: it shows or hides the list and carries the group and search. Later changes arrive through
 * a publication, a card action, the scheduler or a direct refresh, and the results are read from
 * the controller's state, the fake surface and the scripts sent to the page. Tests that reveal a
 * card must authenticate and then settle before the value is there.
 */
#include "app/app_delegate.h"

#include "bridge/panel_controller.h"
#include "cardlist/native_cards_controller.h"
#include "cards/cards_controller.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "storage/card_store.h"
#include "support/protected_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace zindle::native_cards_glue_test {
namespace {

using test::AppHarness;
using test::ProtectedApp;

// The rectangle and the viewport are both in page units. Their ratio to the panel's content size
// gives the scale, so a report is meaningful only with both.
Json report(double x, double y, double width, double height, double vw, double vh) {
  return {{"visible", true},     {"x", x},           {"y", y},
          {"width", width},      {"height", height}, {"viewportWidth", vw},
          {"viewportHeight", vh}};
}

test::Answer layout(AppHarness& h, const Json& payload) {
  return h.post({{"method", "nativeCardsLayout"}, {"payload", payload}});
}

// The pointer is dereferenced unchecked, so call this only once the app has created a surface; the
// tests do so after a layout report.
test::FakeNativeCardsSurface& surface(AppHarness& h) {
  return *h.fakes.fakeNativeCardsSurfaces.last();
}

// Writing to the store alone doesn't tell the list; the publication afterwards does. Its false
// argument says that the store was not replaced.
void addMemo(AppHarness& h, const std::string& id, const std::string& value,
             const std::string& group = "") {
  Json card = {{"id", id}, {"type", "text"}, {"title", id}, {"value", value}};
  if (!group.empty())
    card["groupID"] = group;
  h.cards().upsertUnprotected(card);
  h.app->panel().publishState(false);
}

TEST(NativeCardsGlue, LayoutReportsShowOrHideTheList) {
  Json noViewportHeight = report(0, 0, 100, 50, 200, 100);
  noViewportHeight.erase("viewportHeight");
  Json notVisible = report(0, 0, 100, 50, 200, 100);
  notVisible["visible"] = false;
  struct Case {
    Json payload;
    bool shown;
  };
  // Half a unit of overhang passes, as 100.5 + 100 = 200.5 against 200, but 1.5 doesn't, on either
  // axis. A missing number, an empty height, a negative origin or a payload that is no object
  // hides the list instead of raising an error.
  const std::vector<Case> cases = {
      {report(100.5, 0, 100, 50, 200, 100), true}, // x + width = viewport + 0.5
      {report(101.5, 0, 100, 50, 200, 100), false},
      {report(0, 51.5, 100, 50, 200, 100), false},
      {report(0, 0, 100, 0, 200, 100), false},
      {report(-1, 0, 100, 50, 200, 100), false},
      {noViewportHeight, false},
      {notVisible, false},
      {"not an object", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload.dump());
    AppHarness h;
    // Each case starts from a list already on show, so a refusal has to hide it actively and can't
    // pass merely because nothing was ever shown.
    ASSERT_TRUE(layout(h, report(0, 0, 100, 50, 200, 100)).result == Json(true));
    const test::Answer answer = layout(h, c.payload);
    EXPECT_EQ(answer.result, Json(c.shown));
    EXPECT_EQ(surface(h).hidden, !c.shown);
    EXPECT_EQ(h.app->nativeCardsController().state().visible, c.shown);
  }
}

TEST(NativeCardsGlue, TheReservedRectangleIsScaledAndFlipped) {
  AppHarness h;
  h.fakes.panel()->setMinimumContentSize({400, 200});
  h.fakes.panel()->setContentSize({400, 200});
  // The content is twice the viewport, so everything doubles: x 20, width 200, height 100, top 40.
  // The surface counts y from the bottom, which gives 200 - (40 + 100) = 60.
  ASSERT_EQ(layout(h, report(10, 20, 100, 50, 200, 100)).result, Json(true));
  EXPECT_EQ(surface(h).frame, (Rect{20, 60, 200, 100}));
}

TEST(NativeCardsGlue, TheWebThemesHideTheList) {
  AppHarness h;
  // The same report is accepted under the default theme, so the theme alone causes the refusal.
  h.setTheme("pink");
  EXPECT_EQ(layout(h, report(0, 0, 100, 50, 200, 100)).result, Json(false));
  EXPECT_TRUE(surface(h).hidden);
}

TEST(NativeCardsGlue, GroupAndSearchFollowThePage) {
  AppHarness h;
  h.cards().manageGroups({{"action", "create"}, {"name", "Work"}});
  const std::string work = h.cards().groups().at(0).id;
  addMemo(h, "a", "alpha", work);
  addMemo(h, "b", "beta");
  Json payload = report(0, 0, 300, 400, 300, 400);

  // An empty group ID means the cards without a group, not all cards. Such a partial list can't be
  // reordered.
  payload["groupID"] = "";
  layout(h, payload);
  EXPECT_EQ(h.app->nativeCardsController().state().view->orderedIDs(),
            (std::vector<std::string>{"b"}));
  EXPECT_FALSE(h.app->nativeCardsController().state().view->allowsReordering());

  // An unknown group falls back to "all" instead of showing an empty list.
  payload["groupID"] = "no such group";
  layout(h, payload);
  EXPECT_EQ(h.app->nativeCardsController().state().groupID, "all");
  EXPECT_EQ(h.app->nativeCardsController().state().view->orderedIDs().size(), 2u);

  // A search covers every group and names each card's group.
  payload["query"] = "a";
  // Both memos match: "alpha" and "beta" each contain an "a".
  layout(h, payload);
  const auto& cards = h.app->nativeCardsController().state().view->cards();
  ASSERT_EQ(cards.size(), 2u);
  for (const Json& card : cards)
    EXPECT_EQ(card["groupName"], card["id"] == "a" ? "Work" : "미분류");

  // Only spaces: no search, reordering allowed, the group's empty text.
  payload["query"] = "   ";
  layout(h, payload);
  EXPECT_TRUE(h.app->nativeCardsController().state().view->allowsReordering());

  // An overlong query is cut to 256 characters, not rejected, and the message for a search without
  // hits applies.
  payload["query"] = std::string(300, 'q');
  layout(h, payload);
  EXPECT_EQ(h.app->nativeCardsController().state().searchQuery.size(), 256u);
  EXPECT_EQ(h.app->nativeCardsController().state().view->emptyMessage(), "검색 결과가 없어요.");
}

TEST(NativeCardsGlue, OnlyAChangedFilterEndsEditMode) {
  AppHarness h;
  Json payload = report(0, 0, 300, 400, 300, 400);
  layout(h, payload);
  // The reference is held across the reports and the publication below, so the view must stay the
  // same object throughout.
  NativeCardsView& view = *h.app->nativeCardsController().state().view;
  view.setEditing(true);
  // The page may send the same report again, for instance after a resize, and that must not throw
  // the user out of edit mode.
  layout(h, payload);
  EXPECT_TRUE(view.isEditing());
  payload["query"] = "x";
  layout(h, payload);
  EXPECT_FALSE(view.isEditing());

  // A replaced store resets filter, search and edit mode.
  view.setEditing(true);
  h.app->panel().publishState(true);
  EXPECT_FALSE(view.isEditing());
  EXPECT_EQ(h.app->nativeCardsController().state().searchQuery, "");
}

TEST(NativeCardsGlue, TheStateEventFollowsEveryRefresh) {
  AppHarness h;
  layout(h, report(0, 0, 300, 400, 300, 400));
  // The last script is checked, so the state event has to be the final thing a refresh sends.
  const std::string& last = h.web().evaluated.back();
  EXPECT_NE(last.find("quovin-native-cards-state"), std::string::npos);
  EXPECT_NE(last.find("\"filtered\":false"), std::string::npos);
}

// Whatever asks for a refresh within one change (the publication, the page's read
// update, the ticker), the list is built from the store once; the time a shown
// lease has left, or the list's own marks, build it again.
TEST(NativeCardsGlue, EachChangeBuildsTheListOnce) {
  ProtectedApp h;
  h.setTheme("mono");
  h.protect("s", "비밀");
  layout(h, report(0, 0, 300, 400, 300, 400));
  NativeCardsController& list = h.app->nativeCardsController();
  // Counts over all scripts so far; the steps below compare the count before and after.
  const auto stateEvents = [&h] {
    return std::count_if(h.web().evaluated.begin(), h.web().evaluated.end(),
                         [](const std::string& script) {
                           return script.find("quovin-native-cards-state") != std::string::npos;
                         });
  };
  const auto memo = [](const std::string& id) {
    return Json{{"id", id},           {"type", "text"}, {"title", id}, {"value", "메모 " + id},
                {"protected", false}, {"pinned", false}};
  };
  // Each step builds the list `builds` times, and the page is told as often.
  struct Step {
    const char* what;
    std::function<void()> run;
    std::uint64_t builds;
  };
  // Steps share one app and run in order, each starting from what the last one left. Builds and
  // events are compared as differences, so earlier work doesn't count.
  const auto check = [&](const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      const std::uint64_t before = list.refreshBuilds();
      const auto events = stateEvents();
      step.run();
      EXPECT_EQ(list.refreshBuilds() - before, step.builds);
      EXPECT_EQ(stateEvents() - events, static_cast<std::ptrdiff_t>(step.builds));
    }
  };
  const auto save = [&] {
    test::Answers answers;
    h.app->handleCommand("saveCard", {{"card", memo("a")}}, answers.handler());
    // Work the save put on the main queue belongs to the same change, so it has to run before the
    // builds are counted.
    h.fakes.mainQueue.runAll();
    EXPECT_FALSE(answers.only().error);
  };
  // The publication and the read update both ask for a refresh with the same data; the second must
  // find nothing new.
  const auto publishThenReadUpdate = [&] {
    h.cards().upsertUnprotected(memo("b"));
    h.app->panel().publishState(false);
    h.app->panel().jsEvent("quovin-read-updated", Json::object());
  };
  const auto tick = [&](int seconds) {
    return [&h, seconds] { h.fakes.scheduler.advance(std::chrono::seconds(seconds)); };
  };
  check({{"a save from the page", save, 1},
         {"a change published, then the page's read update", publishThenReadUpdate, 1},
         {"a publication without a change", [&] { h.app->panel().publishState(false); }, 0},
         {"ticks with nothing revealed", tick(3), 0}});

  // The reveal's mark, its authentication and its end each show.
  list.performNativeCardAction(NativeCardAction::forCard(NativeCardAction::Kind::unlock, "s"));
  // The order matters: the unlock asks for authentication, and settling lets the read finish so
  // that the value has arrived.
  h.authenticate();
  h.settle();
  ASSERT_EQ(list.state().values.count("s"), 1u);
  const auto mask = [&] {
    list.performNativeCardAction(
        NativeCardAction::forCard(NativeCardAction::Kind::toggleMask, "s"));
  };
  // A change of the revealed card ends its lease within the publication, which
  // refreshes the list on its own as well.
  const auto changeRevealed = [&] {
    h.protect("s", "바뀐 비밀");
    h.app->panel().publishState(false);
  };
  // A tick rebuilds because the countdown text changes, while a refresh within the same second
  // finds the same text and does nothing. The mask comes before the change of the card, so the
  // last step runs with the value already dropped but the lease still open.
  check({{"a tick of the countdown", tick(1), 1},
         {"a refresh within the same second", [&] { list.refreshNativeCards(); }, 0},
         {"a mask", mask, 1},
         {"a change of the revealed card", changeRevealed, 1}});
  EXPECT_EQ(list.state().view->orderedIDs().size(), 3u);
  EXPECT_TRUE(list.state().values.empty());
  // The masked card had no value even before it changed, so the empty reads are what prove that
  // its lease ended.
  EXPECT_TRUE(list.state().view->reads().empty());
}

TEST(NativeCardsGlue, RevealedValuesAreReadOncePerLeaseAndDropWithIt) {
  ProtectedApp h;
  h.setTheme("mono");
  h.protect("s", "비밀");
  layout(h, report(0, 0, 300, 400, 300, 400));
  h.app->nativeCardsController().performNativeCardAction(
      NativeCardAction::forCard(NativeCardAction::Kind::unlock, "s"));
  h.authenticate();
  h.settle();
  const auto& list = h.app->nativeCardsController().state();
  ASSERT_EQ(list.values.count("s"), 1u);
  // The ID is kept so that the value read again after unmasking can be shown to belong to this
  // lease and not to a fresh one.
  const std::string leaseID = list.values.at("s").leaseID;
  EXPECT_EQ(list.view->row("s")->state().bodyText, "비밀");
  EXPECT_EQ(list.view->row("s")->state().countdown, "05:00 동안 조회할 수 있습니다.");

  // Masked: no value is kept, and the countdown runs on.
  h.app->nativeCardsController().stateForTesting().masked.insert("s");
  h.app->nativeCardsController().refreshNativeCards();
  EXPECT_EQ(list.values.count("s"), 0u);
  EXPECT_TRUE(list.view->row("s")->state().masked);
  EXPECT_TRUE(list.view->row("s")->state().readActive);
  h.app->nativeCardsController().stateForTesting().masked.clear();
  h.app->nativeCardsController().refreshNativeCards();
  EXPECT_EQ(list.values.at("s").leaseID, leaseID);

  // The first tick after the lease ends takes the value away.
  h.fakes.scheduler.advance(std::chrono::seconds(301));
  h.settle();
  EXPECT_EQ(list.values.count("s"), 0u);
  EXPECT_EQ(list.view->row("s")->state().bodyText, "");
}

// A card that no longer opens under its lease ends the lease, as every other read
// does: its key goes, and the page hears that nothing is unlocked.
TEST(NativeCardsGlue, AReadThatFailsEndsItsLease) {
  ProtectedApp h;
  h.setTheme("mono");
  h.protect("s", "비밀");
  layout(h, report(0, 0, 300, 400, 300, 400));
  NativeCardsController& list = h.app->nativeCardsController();
  list.performNativeCardAction(NativeCardAction::forCard(NativeCardAction::Kind::unlock, "s"));
  h.authenticate();
  h.settle();
  ASSERT_EQ(list.state().values.count("s"), 1u);
  // Masked, the value is dropped; shown again, it is read anew, from an envelope
  // that is gone meanwhile.
  list.stateForTesting().masked.insert("s");
  list.refreshNativeCards();
  // The card's present revision is the stem of its file name, which is how the test finds the file
  // to remove.
  const std::string reference = *h.cards().protectedCards().protectedRevision("s");
  // The file has to go while the card is masked. With the value still held, the next refresh would
  // have no need to read it.
  std::filesystem::remove(h.fakes.folders.data / kStorageFolderName / (reference + ".protected"));
  list.stateForTesting().masked.clear();
  // Clearing the scripts ensures that the state event found below was sent after the failed read.
  h.web().evaluated.clear();
  list.refreshNativeCards();
  h.settle();

  EXPECT_EQ(h.app->readAccess().readSessions().size(), 0u);
  EXPECT_TRUE(list.state().values.empty());
  EXPECT_FALSE(list.state().view->row("s")->state().readActive);
  const auto lastState = std::find_if(
      h.web().evaluated.rbegin(), h.web().evaluated.rend(), [](const std::string& script) {
        return script.find("quovin-native-cards-state") != std::string::npos;
      });
  // Stops the test before the iterator is dereferenced if no state event was sent.
  ASSERT_NE(lastState, h.web().evaluated.rend());
  EXPECT_NE(lastState->find("\"unlocked\":false"), std::string::npos) << *lastState;
}

TEST(NativeCardsGlue, ALockWipesTheListAndItsMasks) {
  ProtectedApp h;
  h.setTheme("mono");
  h.protect("s", "비밀");
  layout(h, report(0, 0, 300, 400, 300, 400));
  h.app->nativeCardsController().performNativeCardAction(
      NativeCardAction::forCard(NativeCardAction::Kind::unlock, "s"));
  h.authenticate();
  h.settle();
  // No refresh follows, so the value and the mark are both still present when the lock comes, and
  // each has to be removed by it.
  h.app->nativeCardsController().stateForTesting().masked.insert("s");
  h.app->protection().lockProtected(ProtectionController::ProtectedLockReason::manual);
  EXPECT_TRUE(h.app->nativeCardsController().state().values.empty());
  EXPECT_TRUE(h.app->nativeCardsController().state().masked.empty());
  EXPECT_TRUE(h.app->nativeCardsController().state().view->reads().empty());
}

} // namespace
} // namespace zindle::native_cards_glue_test
