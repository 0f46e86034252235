// Zindle end to end on a desktop: the controller with the real panel, the real web
// view and the application's own front end page, over a data folder on disk. A memo
// made by clicking through the page is sealed in state.vault when the page hears
// back, is there again for the next controller over the same folder, and neither a
// frame inside the page nor a second web view can change anything. The page's settings
// view turns on the frost theme, whose areas become glass patches of the real panel,
// and every button press asks for the tap sound. With automatic capture switched on in
// the page, what another X client copies shows in its clipboard list, a clip clicked
// there is what that client reads back, and a paste goes in at the caret. In the
// default theme the native card list lies over the page's rectangle and follows it.
#include "app/app_delegate.h"
#include "bridge/message_bridge.h"
#include "bridge/page_location.h"
#include "bridge/panel_controller.h"
#include "bridge/window_drag_strip.h"
#include "cardlist/native_cards_controller.h"
#include "cardlist/native_cards_view_gtk.h"
#include "companions/clipboard_history.h"
#include "companions/companions_controller.h"
#include "files/files_controller.h"
#include "launcher/launcher_controller.h"
#include "password_dialog_user.h"
#include "platform/linux/glib_scheduler.h"
#include "platform/linux/gtk_panel_window.h"
#include "platform/linux/gtk_pasteboard.h"
#include "platform/linux/media_decoder_linux.h"
#include "platform/linux/pam_authenticator.h"
#include "platform/linux/webkit_web_view.h"
#include "protection/protected_key.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "support/clipboard_peer.h"
#include "support/fake_platform.h"
#include "support/gui_loop.h"
#include "support/page_script.h"
#include "support/processes.h"
#include "support/screenshots_gtk.h"
#include "windows/card_window_gtk.h"
#include "windows/card_windows_controller.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <pwd.h>
#include <unistd.h>

namespace zindle::panel_page_test {
namespace {

using test::evaluate;
using test::makeMemo;
using test::spinFor;
using test::spinUntil;
using test::waitFor;

// Posts `body` to the bridge from `sender` (an expression naming a window) and waits
// for the answer: {"result"} or {"error"}.
Json postFrom(GtkWidget* view, const std::string& sender, const Json& body) {
  evaluate(view, "(window.__probe = null, " + sender +
                     ".webkit.messageHandlers.quovin.postMessage(" + body.dump() +
                     ").then(r => { window.__probe = {result: r === undefined ? null : r}; },"
                     " e => { window.__probe = {error: e.message}; }), true)");
  std::optional<Json> answer;
  spinUntil([&] {
    answer = evaluate(view, "window.__probe");
    return answer && !answer->is_null();
  });
  return answer.value_or(Json());
}

// The page's card list rectangle and viewport: [x, y, width, height, viewport width,
// viewport height].
Json cardsRectangle(GtkWidget* view) {
  return evaluate(view, "(() => { const r = document.getElementById('cards')"
                        ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height,"
                        " innerWidth, innerHeight]; })()")
      .value_or(Json());
}

// Whether the page's header, top region and status line all lie clear of #cards,
// where the native list goes (what the top region holds is clipped to it).
bool clearOfTheList(GtkWidget* view) {
  return evaluate(view, "(() => { const c = document.getElementById('cards')"
                        ".getBoundingClientRect(); return ['head', 'top', 'status-line'].every(id"
                        " => { const b = document.getElementById(id).getBoundingClientRect();"
                        " return b.height === 0 || b.bottom <= c.top + 0.5 ||"
                        " b.top >= c.bottom - 0.5; }) && document.scrollingElement.scrollTop === 0;"
                        " })()") == Json(true);
}

// Clicks the element with `id` in the page.
void click(GtkWidget* view, const std::string& id) {
  evaluate(view, "(document.getElementById('" + id + "').click(), true)");
}

// The cards the page shows, by title.
Json shownTitles(GtkWidget* view) {
  return evaluate(view, "[...document.querySelectorAll('#cards .card:not([hidden]) "
                        ".card-title')].map(e => e.textContent)")
      .value_or(Json());
}

class PanelPageTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  PanelPageTest() : panels_(nullptr) {
    fakes_.bundle.resources = test::appResources();
    fakes_.soundClips.resources = test::appResources();
    fakes_.launcherWindows.resources = test::appResources();
    fakes_.webViews = &views_;
    fakes_.panelWindows = &panels_;
    // The page's own list is what these tests read: no native list answers its report.
    fakes_.nativeCardsSurfaces = nullptr;
  }

  // Launches a controller over the folder and waits until its page is up and shown.
  std::unique_ptr<AppDelegate> launch() {
    auto app = std::make_unique<AppDelegate>(fakes_.platform());
    app->applicationDidFinishLaunching();
    EXPECT_TRUE(app->store().cards) << "the launch failed";
    EXPECT_TRUE(app->panel().state().web && app->panel().state().window);
    if (!app->panel().state().web)
      return app;
    GtkWidget* view = widgetOf(*app);
    EXPECT_TRUE(spinUntil([&] {
      return !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view)) &&
             dynamic_cast<WebKitView&>(*app->panel().state().web).frameGuardActive();
    }));
    // The page's script ran under its content security policy.
    EXPECT_TRUE(waitFor(view, "typeof window.quovinPrepareToQuit === 'function'"));
    EXPECT_TRUE(spinUntil([&] { return app->readAccess().readWindowAvailable(); }));
    return app;
  }

  static GtkWidget* widgetOf(const AppDelegate& app) {
    return dynamic_cast<WebKitView&>(*app.panel().state().web).widget();
  }

  Json storedItems() const {
    const SecretBytes* key = fakes_.keychain.find(kReleaseKeyService, kVaultKeyAccount);
    if (!key)
      return Json();
    const Json state = Vault(fakes_.folders.data / kStorageFolderName, key->clone()).loadState();
    return state["privateContent"]["items"];
  }

  test::FakePlatform fakes_;
  WebKitViews views_{{kBridgeRefusal, kControllerGoneText}};
  GtkPanelWindows panels_;
};

// In the default theme the application's own list lies over the rectangle the page
// reserves, clear of everything else the page shows: it follows the editor, the
// group form and the settings as they open and close, a resize of the panel, goes
// while the tools or a confirmation show, and goes when the page switches to "pink".
TEST_F(PanelPageTest, TheDefaultThemeDrawsTheNativeListOverThePagesRectangle) {
  PangoTextMeasurer measurer;
  GtkNativeCardsSurfaces surfaces(measurer);
  fakes_.nativeCardsSurfaces = &surfaces;
  fakes_.textMeasurer = &measurer;
  auto app = launch();
  GtkWidget* view = widgetOf(*app);
  ASSERT_TRUE(makeMemo(view, "장보기", "우유\n달걀"));
  ASSERT_TRUE(spinUntil([&] { return app->nativeCardsController().state().visible; }));
  auto& surface =
      dynamic_cast<GtkNativeCardsSurface&>(*app->nativeCardsController().state().surface);
  ASSERT_TRUE(spinUntil([&] {
    const GtkWidget* row =
        surface.rowWidget(app->nativeCardsController().state().view->orderedIDs().at(0));
    return row && gtk_widget_get_mapped(const_cast<GtkWidget*>(row));
  }));
  // The page draws no list of its own once the application answered its report.
  EXPECT_TRUE(waitFor(view, "document.querySelectorAll('#cards .card').length === 0"));

  auto& panel = dynamic_cast<GtkPanelWindow&>(*app->panel().state().window);
  // Where the page's rectangle is, scaled from its viewport to the panel, the list is.
  const auto overThePage = [&] {
    const Json r = cardsRectangle(view);
    if (!r.is_array() || r.size() != 6)
      return false;
    const Size content = app->panel().state().window->contentSize();
    const double sx = content.width / r[4].get<double>();
    const double sy = content.height / r[5].get<double>();
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(surface.root(), panel.content(), 0, 0, &x, &y);
    const auto near = [](double a, double b) { return std::abs(a - b) <= 1; };
    return near(gtk_widget_get_allocated_width(surface.root()), r[2].get<double>() * sx) &&
           near(gtk_widget_get_allocated_height(surface.root()), r[3].get<double>() * sy) &&
           near(x, r[0].get<double>() * sx) && near(y, r[1].get<double>() * sy);
  };
  EXPECT_TRUE(spinUntil(overThePage, std::chrono::seconds(5)));
  spinFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(test::drawingShowsSomething(surface.root(), "native-list-in-page.png"));
  EXPECT_TRUE(clearOfTheList(view));
  const double fullHeight = surface.size().height;

  // Each part that opens above the list moves it down and shrinks it; closed, the
  // list has its whole height back.
  struct Opening {
    const char* name;
    const char* open;  // clicked
    const char* shown; // then shown
    const char* close; // clicked
  };
  const Opening openings[] = {
      {"editor", "new-card", "editor", "editor-cancel"},
      {"group form", "groups [data-action=new-group]", "group-form", "group-cancel"},
      {"settings", "open-settings", "settings", "settings-cancel"},
  };
  for (const Opening& o : openings) {
    SCOPED_TRACE(o.name);
    evaluate(view, std::string("(document.querySelector('#") + o.open + "').click(), true)");
    ASSERT_TRUE(waitFor(view, std::string("!document.getElementById('") + o.shown + "').hidden"));
    EXPECT_TRUE(spinUntil([&] { return overThePage() && surface.size().height < fullHeight - 40; },
                          std::chrono::seconds(5)));
    EXPECT_TRUE(clearOfTheList(view));
    click(view, o.close);
    EXPECT_TRUE(spinUntil([&] { return overThePage() && surface.size().height == fullHeight; },
                          std::chrono::seconds(5)))
        << surface.size().height << " of " << fullHeight;
  }
  EXPECT_TRUE(spinUntil([&] { return app->panel().state().layoutBaseWidth == 462; }));

  // A notice has a line of its own: nothing moves for it. An alert waiting for "확인"
  // takes a line above it, the list giving way, and both show in full.
  const Json still = cardsRectangle(view);
  app->panel().jsEvent("quovin-notice", "알림 한 줄");
  ASSERT_TRUE(waitFor(view, "!document.getElementById('notice').hidden"));
  EXPECT_EQ(cardsRectangle(view), still);
  app->panel().jsEvent("quovin-native-alert", "타이머가 완료됐어요");
  ASSERT_TRUE(waitFor(view, "!document.getElementById('alert').hidden"));
  EXPECT_TRUE(spinUntil([&] { return overThePage() && surface.size().height < fullHeight - 30; },
                        std::chrono::seconds(5)));
  EXPECT_TRUE(clearOfTheList(view));
  EXPECT_EQ(evaluate(view, "(() => { const box = (id) => document.getElementById(id)"
                           ".getBoundingClientRect(); const n = box('notice'), a = box('alert');"
                           " return n.height > 0 && n.bottom <= innerHeight && (a.bottom <= n.top"
                           " || a.top >= n.bottom); })()"),
            Json(true))
      << "the alert and the notice lie one above the other, neither over the other";
  click(view, "alert-close");
  EXPECT_TRUE(spinUntil([&] { return overThePage() && surface.size().height == fullHeight; },
                        std::chrono::seconds(5)));
  EXPECT_EQ(cardsRectangle(view), still);

  // The tools take the list's place: it goes, and comes back with the cards.
  click(view, "tab-tools");
  ASSERT_TRUE(spinUntil([&] { return surface.isHidden(); }));
  EXPECT_TRUE(waitFor(view, "document.getElementById('rates').getBoundingClientRect().height > 0"));
  click(view, "tab-cards");
  ASSERT_TRUE(spinUntil([&] { return !surface.isHidden() && overThePage(); }));

  // Nothing lies over a confirmation: the list goes while one is open.
  evaluate(view, "(document.querySelector('#groups [data-action=new-group]').click(),"
                 " document.getElementById('group-name').value = '업무',"
                 " document.getElementById('group-save').click(), true)");
  ASSERT_TRUE(spinUntil([&] { return app->store().cards->groups().size() == 1; }));
  evaluate(view, "(document.querySelector('#groups [data-group]:not([data-group=all])').click(),"
                 " document.querySelector('#groups [data-action=delete-group]').click(), true)");
  ASSERT_TRUE(waitFor(view, "!document.getElementById('confirm').hidden"));
  EXPECT_TRUE(spinUntil([&] { return surface.isHidden(); }));
  click(view, "confirm-cancel");
  EXPECT_TRUE(spinUntil([&] { return !surface.isHidden() && overThePage(); }));
  evaluate(view, "(document.querySelector('#groups [data-group=all]').click(), true)");

  // A wider panel: the page reports again and the list follows.
  const double before = surface.size().width;
  app->panel().resizeContent(720);
  ASSERT_TRUE(spinUntil([&] { return surface.size().width > before + 100; }));
  EXPECT_TRUE(spinUntil(overThePage, std::chrono::seconds(5)));

  // The page's own list in "pink": the native one hides.
  evaluate(view, "(document.getElementById('open-settings').click(),"
                 " document.getElementById('settings-theme').value = 'pink',"
                 " document.getElementById('settings-save').click(), true)");
  ASSERT_TRUE(spinUntil([&] { return surface.isHidden(); }));
  EXPECT_TRUE(waitFor(view, "document.querySelectorAll('#cards .card').length === 1"));
}

// The drag strip takes only the empty band along the top: in either view no control
// of the page lies under it, and × sits left of it, where a click 10 px below the top
// edge reaches it.
TEST_F(PanelPageTest, NoControlOfThePageLiesUnderTheDragStrip) {
  auto app = launch();
  GtkWidget* view = widgetOf(*app);
  const Size size = app->panel().state().window->contentSize();
  const Rect strip = WindowDragStrip::dragFrame({0, 0, size.width, size.height},
                                                app->panel().state().layoutBaseWidth);
  ASSERT_GT(strip.width, 0);
  // In the page's coordinates, y downwards.
  const std::string band = "{left: " + std::to_string(strip.x) +
                           ", right: " + std::to_string(strip.maxX()) +
                           ", top: " + std::to_string(size.height - strip.maxY()) +
                           ", bottom: " + std::to_string(size.height - strip.y) + "}";
  const std::string underTheStrip =
      "(() => { const s = " + band +
      "; return [...document.querySelectorAll('button, input, select, textarea, a, [tabindex]')]"
      ".filter(e => { const r = e.getBoundingClientRect(); return r.width > 0 && r.height > 0"
      " && r.left < s.right && r.right > s.left && r.top < s.bottom && r.bottom > s.top; })"
      ".map(e => e.id || e.textContent); })()";
  for (const char* tab : {"tab-cards", "tab-tools"}) {
    SCOPED_TRACE(tab);
    click(view, tab);
    EXPECT_EQ(evaluate(view, underTheStrip), Json::array());
  }
  EXPECT_EQ(evaluate(view, "(() => { const r = document.getElementById('hide-panel')"
                           ".getBoundingClientRect(); return document.elementFromPoint(r.left +"
                           " r.width / 2, 10).closest('button').id; })()"),
            Json("hide-panel"));
  EXPECT_LT(evaluate(view, "document.getElementById('open-settings').getBoundingClientRect()"
                           ".right")
                .value_or(Json(1e9))
                .get<double>(),
            strip.x);
}

// The page asks with a dialog of its own, never the engine's: deleting a card (in a
// theme whose list the page draws), deleting a group and taking a clip into a full
// history. The safe button has the focus: Enter there and Escape keep everything,
// Tab stays inside, Enter on the named button or a click on it goes ahead.
TEST_F(PanelPageTest, ThePageConfirmsWithItsOwnDialog) {
  auto app = launch();
  GtkWidget* view = widgetOf(*app);
  CardStore& cards = *app->store().cards;
  ClipboardHistoryState history(Json::object());
  for (int i = 0; i < static_cast<int>(ClipboardHistoryState::capacity); ++i)
    history.capture("글 " + std::to_string(i), false);
  Json preferences = history.preferences();
  preferences["settings"] = {{"theme", "pink"}};
  cards.savePreferences(preferences);
  for (const char* id : {"A", "B"})
    cards.upsertUnprotected({{"id", id},
                             {"type", "text"},
                             {"title", std::string("메모 ") + id},
                             {"value", ""},
                             {"pinned", false},
                             {"protected", false}});
  app->panel().publishState(false);
  evaluate(view, "(window.__engineDialogs = [], ['alert', 'confirm', 'prompt'].forEach(name =>"
                 " { window[name] = () => { window.__engineDialogs.push(name); return true; }; }),"
                 " true)");

  const auto pump = [&] {
    fakes_.mainQueue.runAll();
    for (auto* queue : fakes_.serialQueues)
      queue->runAll();
    fakes_.fakePasteboard.answerReads();
  };
  const auto until = [&](const std::function<bool()>& done) {
    return spinUntil([&] {
      pump();
      return done();
    });
  };
  const auto key = [&](const char* name) {
    evaluate(view, std::string("(document.activeElement.dispatchEvent(new KeyboardEvent("
                               "'keydown', {key: '") +
                       name + "', bubbles: true, cancelable: true})), true)");
  };
  const auto focused = [&] { return evaluate(view, "document.activeElement.id"); };
  const std::string open = "!document.getElementById('confirm').hidden";
  const std::string closed = "document.getElementById('confirm').hidden";
  const auto itemIDs = [&] {
    std::vector<std::string> ids;
    for (const Json& item : storedItems())
      ids.push_back(item.value("id", ""));
    return ids;
  };
  const auto deleteA = [&] {
    evaluate(view, "(document.querySelector('[data-id=\"A\"] [data-action=\"delete\"]')"
                   ".click(), true)");
    return waitFor(view, open);
  };

  ASSERT_TRUE(waitFor(view, "document.querySelectorAll('#cards .card').length === 2"));
  ASSERT_TRUE(deleteA());
  EXPECT_EQ(evaluate(view, "(() => { const box = document.querySelector('#confirm .confirm-box');"
                           " return [box.getAttribute('role'), document.getElementById("
                           "box.getAttribute('aria-labelledby')).textContent,"
                           " [...box.querySelectorAll('button')].map(b => b.textContent)]; })()"),
            (Json{"alertdialog", "‘메모 A’ 카드를 삭제할까요?", {"취소", "삭제"}}));
  // The safe button has the focus, left of the action as GTK orders them: Enter
  // there keeps everything.
  EXPECT_EQ(focused(), Json("confirm-cancel"));
  EXPECT_EQ(evaluate(view, "document.getElementById('confirm-cancel').getBoundingClientRect()"
                           ".right <= document.getElementById('confirm-ok')"
                           ".getBoundingClientRect().left"),
            Json(true));
  key("Tab");
  EXPECT_EQ(focused(), Json("confirm-ok"));
  key("Tab");
  EXPECT_EQ(focused(), Json("confirm-cancel"));
  key("Enter");
  ASSERT_TRUE(waitFor(view, closed));
  EXPECT_EQ(itemIDs(), (std::vector<std::string>{"A", "B"}));
  ASSERT_TRUE(deleteA());
  key("Tab");
  key("Escape");
  ASSERT_TRUE(waitFor(view, closed));
  EXPECT_EQ(itemIDs(), (std::vector<std::string>{"A", "B"}));

  ASSERT_TRUE(deleteA());
  click(view, "confirm-ok");
  EXPECT_TRUE(until([&] { return itemIDs() == std::vector<std::string>{"B"}; }));
  EXPECT_TRUE(waitFor(view, "document.activeElement.dataset.id === 'B'"))
      << "the card after the one deleted has the focus";

  // A group made and chosen on the page, then deleted with Tab and Enter.
  evaluate(view, "(document.querySelector('#groups [data-action=new-group]').click(),"
                 " document.getElementById('group-name').value = '업무',"
                 " document.getElementById('group-save').click(), true)");
  ASSERT_TRUE(until([&] { return cards.groups().size() == 1; }));
  evaluate(view, "(document.querySelector('#groups [data-group]:not([data-group=all])').click(),"
                 " document.querySelector('#groups [data-action=delete-group]').click(), true)");
  ASSERT_TRUE(waitFor(view, open));
  EXPECT_EQ(evaluate(view, "document.getElementById('confirm-title').textContent"),
            Json("‘업무’ 그룹을 삭제할까요?"));
  key("Tab");
  key("Enter");
  EXPECT_TRUE(until([&] { return cards.groups().empty(); }));

  // A clip taken into the full history replaces the oldest once the user agrees.
  click(view, "tab-tools");
  fakes_.fakePasteboard.foreignCopy("새 글");
  click(view, "clip-capture");
  ASSERT_TRUE(until([&] { return evaluate(view, open) == Json(true); }));
  EXPECT_EQ(evaluate(view, "document.getElementById('confirm-ok').textContent"),
            Json("지우고 추가"));
  click(view, "confirm-ok");
  EXPECT_TRUE(until([&] {
    const Json clips = cards.state()["privateContent"]["clips"];
    return clips.size() == ClipboardHistoryState::capacity && clips[0]["text"] == "새 글";
  }));

  EXPECT_EQ(evaluate(view, "window.__engineDialogs"), Json::array());
}

// The calendar asks for the date and time with Korean fields of the page's own (none
// of the engine's date fields), starting at the next full hour; a time already past
// is refused with a Korean notice, a chosen one is saved as it was picked.
TEST_F(PanelPageTest, TheCalendarFormIsKoreanAndStartsAtTheNextFullHour) {
  auto app = launch();
  GtkWidget* view = widgetOf(*app);
  click(view, "tab-tools");
  const std::string due = "new Date(...['year', 'month', 'day', 'hour', 'minute'].map((f, i) =>"
                          " Number(document.getElementById('calendar-' + f).value) - (i === 1)))";
  EXPECT_EQ(evaluate(view, "(() => { const due = " + due +
                               ", ahead = due.getTime() - Date.now();"
                               " return [due.getMinutes(), ahead > -60000 && ahead <= 3600000,"
                               " document.querySelectorAll('#calendar input:not([type=text]):not("
                               "[type=checkbox])').length, document.getElementById("
                               "'calendar-month').selectedOptions[0].textContent.endsWith('월'),"
                               " /^오[전후] \\d+시$/.test(document.getElementById("
                               "'calendar-hour').selectedOptions[0].textContent)]; })()"),
            (Json{0, true, 0, true, true}));

  // Chosen as a user does, one field after another, then "추가".
  const auto pick = [&](const std::string& steps) {
    evaluate(view, "(() => { const set = (f, v) => { const s = document.getElementById("
                   "'calendar-' + f); s.value = String(v); s.dispatchEvent(new Event('change')); };"
                   " const years = document.getElementById('calendar-year').options; " +
                       steps +
                       " document.getElementById('calendar-title').value = '치과';"
                       " document.getElementById('calendar-form').requestSubmit(); return true;"
                       " })()");
  };
  pick("set('year', years[0].value); set('month', 1); set('day', 1); set('hour', 0);");
  EXPECT_TRUE(waitFor(view, "document.getElementById('notice').textContent === '이미 지난 "
                            "시간이에요. 앞으로의 날짜와 시간을 골라 주세요.'"));
  // The 31st, then February: the day becomes February's last.
  pick("set('year', years[1].value); set('month', 1); set('day', 31); set('hour', 9);"
       " set('minute', 30); set('month', 2);");
  ASSERT_TRUE(spinUntil(
      [&] { return app->store().cards->state()["privateContent"].contains("calendar"); }));
  const Json items = app->store().cards->state()["privateContent"]["calendar"];
  ASSERT_EQ(items.size(), 1u) << items;
  EXPECT_EQ(items[0]["title"], "치과");
  EXPECT_EQ(evaluate(view, "(() => { const y = Number(document.getElementById('calendar-year')"
                           ".options[1].value); return new Date(y, 1, new Date(y, 2, 0).getDate(),"
                           " 9, 30).getTime(); })()"),
            items[0]["due"]);
  EXPECT_TRUE(waitFor(view, "document.getElementById('notice').hidden"))
      << "the success clears the refusal";
}

// A long list is built as it scrolls into view; search, the empty text and a change
// still reach every card, and a change does not take back what was built.
TEST_F(PanelPageTest, ALongListIsBuiltAsItScrollsAndSearchReachesEveryCard) {
  auto app = launch();
  GtkWidget* view = widgetOf(*app);
  CardStore& cards = *app->store().cards;
  constexpr int kCards = 150;
  for (int i = 0; i < kCards; ++i)
    cards.upsertUnprotected({{"id", "card-" + std::to_string(i)},
                             {"type", "text"},
                             {"title", "메모 " + std::to_string(i)},
                             {"value", "내용"},
                             {"pinned", false},
                             {"protected", false}});
  app->panel().publishState(false);
  const std::string built = "document.querySelectorAll('#cards .card').length";
  ASSERT_TRUE(waitFor(view, built + " > 0"));
  const int first = evaluate(view, built).value_or(Json(0)).get<int>();
  EXPECT_LT(first, kCards);

  evaluate(view, "(document.getElementById('search').value = '메모 149',"
                 " document.getElementById('search').dispatchEvent(new Event('input')), true)");
  EXPECT_TRUE(waitFor(view, built + " === 1"));
  EXPECT_EQ(shownTitles(view), Json::array({"메모 149"}));
  evaluate(view, "(document.getElementById('search').value = '없는 말',"
                 " document.getElementById('search').dispatchEvent(new Event('input')), true)");
  EXPECT_TRUE(waitFor(view, "!document.getElementById('empty').hidden"));
  evaluate(view, "(document.getElementById('search').value = '',"
                 " document.getElementById('search').dispatchEvent(new Event('input')), true)");
  EXPECT_TRUE(waitFor(view, "document.getElementById('empty').hidden"));

  // Each look at the end of the list builds the next batch, up to the last card.
  EXPECT_TRUE(waitFor(view, "(document.querySelector('.cards-more')?.scrollIntoView(), " + built +
                                " === " + std::to_string(kCards) + ")"));
  EXPECT_EQ(evaluate(view, "document.querySelector('.cards-more')?.isConnected === true"),
            Json(false));
  evaluate(view, "(document.querySelector('[data-id=\"card-149\"] [data-action=\"pin\"]')"
                 ".click(), true)");
  EXPECT_TRUE(spinUntil([&] {
    for (const Json& item : storedItems())
      if (item.value("id", "") == "card-149")
        return item.value("pinned", false);
    return false;
  }));
  EXPECT_TRUE(waitFor(view, "document.querySelector('[data-id=\"card-149\"]')"
                            ".classList.contains('pinned')"));
  EXPECT_EQ(evaluate(view, built), Json(kCards));
}

TEST_F(PanelPageTest, AMemoMadeOnThePageIsSealedAndComesBackAfterARestart) {
  {
    auto app = launch();
    GtkWidget* view = widgetOf(*app);
    EXPECT_TRUE(waitFor(view, "!document.getElementById('empty').hidden"));

    ASSERT_TRUE(makeMemo(view, "장보기 목록 😀", "우유\n달걀"))
        << evaluate(view, "document.getElementById('notice').textContent").value_or("");
    EXPECT_EQ(shownTitles(view), Json::array({"장보기 목록 😀"}));

    // The page has heard back, so the card is in the sealed state on disk.
    const Json items = storedItems();
    ASSERT_EQ(items.size(), 1u) << items;
    EXPECT_EQ(items[0]["title"], "장보기 목록 😀");
    EXPECT_EQ(items[0]["value"], "우유\n달걀");
    EXPECT_EQ(items[0]["type"], "text");

    // The page's hide button hides the panel; it shows again with the same page.
    evaluate(view, "(document.getElementById('hide-panel').click(), true)");
    ASSERT_TRUE(spinUntil([&] { return !app->panel().state().window->isVisible(); }));
    app->panel().showInfo();
    EXPECT_TRUE(spinUntil([&] { return app->readAccess().readWindowAvailable(); }));
    EXPECT_EQ(shownTitles(view), Json::array({"장보기 목록 😀"}));
  }

  auto again = launch();
  EXPECT_EQ(shownTitles(widgetOf(*again)), Json::array({"장보기 목록 😀"}));
}

// A file chosen in the chooser and one dropped on the page are staged in memory,
// shown with their names (and a picture's thumbnail), and sealed in the store when
// the card is saved; exported again, the page says where the copy went.
TEST_F(PanelPageTest, FilesChosenOrDroppedOnThePageAreSavedAsFileCards) {
  const std::filesystem::path chosen = fakes_.home.path() / "계획.txt";
  std::ofstream(chosen) << "plan";
  MediaDecoderLinux decoder;
  fakes_.mediaDecoder = &decoder;
  auto app = launch();
  GtkWidget* view = widgetOf(*app);

  evaluate(view, "(document.getElementById('new-card').click(),"
                 " document.querySelector('input[name=editor-kind][value=file]').click(),"
                 " document.getElementById('editor-choose').click(), true)");
  ASSERT_TRUE(spinUntil([&] { return !fakes_.sheets.begun.empty(); }));
  fakes_.sheets.begun.back()->answer(sheet_response::ok, {chosen});
  ASSERT_TRUE(
      waitFor(view, "document.getElementById('editor-file-name').textContent === '계획.txt'"));
  evaluate(view, "(document.getElementById('editor-title').value = '계획',"
                 " document.getElementById('editor-save').click(), true)");
  ASSERT_TRUE(waitFor(view, "document.getElementById('editor').hidden"))
      << evaluate(view, "document.getElementById('notice').textContent").value_or("");

  // A picture dropped on the page, as a drag from the file manager hands it over.
  evaluate(view, R"((() => {
    const bytes = Uint8Array.from(atob(
      'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='),
      c => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], 'dot.png', {type: 'image/png'}));
    document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    return true;
  })())");
  ASSERT_TRUE(
      waitFor(view, "document.getElementById('editor-file-name').textContent === 'dot.png'"))
      << evaluate(view, "document.getElementById('notice').textContent").value_or("");
  EXPECT_TRUE(waitFor(
      view,
      "document.getElementById('editor-thumbnail').src.startsWith('data:image/png;base64,')"));
  evaluate(view, "(document.getElementById('editor-title').value = '점',"
                 " document.getElementById('editor-save').click(), true)");
  ASSERT_TRUE(waitFor(view, "document.getElementById('editor').hidden"));

  std::map<std::string, std::size_t> sizes;
  for (const Json& item : storedItems())
    sizes[item.value("value", "")] =
        app->store().cards->readAttachment(item["id"].get<std::string>()).data.size();
  EXPECT_EQ(sizes, (std::map<std::string, std::size_t>{{"계획.txt", 4}, {"dot.png", 70}}));
  EXPECT_TRUE(app->files().state().pendingFiles.empty());

  // An export from the page says where its copy went.
  const auto pump = [&] {
    fakes_.mainQueue.runAll();
    for (auto* queue : fakes_.serialQueues)
      queue->runAll();
  };
  const std::size_t panels = fakes_.sheets.begun.size();
  evaluate(view, "([...document.querySelectorAll('#cards .card')].find(c =>"
                 " c.querySelector('.card-title').textContent === '계획')"
                 ".querySelector('[data-action=\"export\"]').click(), true)");
  ASSERT_TRUE(spinUntil([&] {
    pump();
    return fakes_.sheets.begun.size() > panels;
  }));
  fakes_.sheets.begun.back()->answer(sheet_response::ok, {fakes_.home.path() / "사본.txt"});
  EXPECT_TRUE(spinUntil([&] {
    pump();
    return evaluate(view, "document.getElementById('notice').textContent") ==
           Json("내보냈어요: ~/사본.txt");
  }));
}

TEST_F(PanelPageTest, ProtectedControlsFollowAppInfoAndALockDropsAProtectedDraft) {
  {
    auto app = launch();
    GtkWidget* view = widgetOf(*app);
    ASSERT_TRUE(waitFor(view, "!document.getElementById('editor-protection').hidden"));
    EXPECT_TRUE(waitFor(view, "document.getElementById('protection-note').hidden"));

    evaluate(view, "(document.getElementById('new-card').click(),"
                   " document.getElementById('editor-title').value = '비밀',"
                   " document.getElementById('editor-protected').checked = true, true)");
    app->panel().hideInfo();
    EXPECT_TRUE(waitFor(view, "document.getElementById('editor').hidden &&"
                              " document.getElementById('editor-title').value === ''"));
  }

  fakes_.authenticator.isAvailable = false;
  auto app = launch();
  GtkWidget* view = widgetOf(*app);
  EXPECT_TRUE(waitFor(view, "!document.getElementById('protection-note').hidden"));
  EXPECT_EQ(evaluate(view, "document.getElementById('protection-note').textContent"),
            Json(kProtectedCardsUnavailableText));
  EXPECT_EQ(evaluate(view, "document.getElementById('editor-protection').hidden"), Json(true));
}

TEST_F(PanelPageTest, NeitherAFrameNorASecondViewCanPost) {
  auto app = launch();
  GtkWidget* view = widgetOf(*app);
  const Json save = {
      {"method", "saveCard"},
      {"epoch", app->panel().state().stateEpoch},
      {"payload", {{"card", {{"id", "F"}, {"type", "text"}, {"title", "몰래"}, {"value", ""}}}}}};

  // The page itself may; this proves the message would otherwise be taken.
  const Json own =
      postFrom(view, "window", Json{{"method", "layout"}, {"payload", Json::object()}});
  EXPECT_EQ(own, (Json{{"result", true}}));

  // A frame the page makes, reached from the page's own script.
  evaluate(view, "(window.__frame = document.createElement('iframe'),"
                 " document.body.appendChild(window.__frame), true)");
  EXPECT_EQ(postFrom(view, "window.__frame.contentWindow", save),
            (Json{{"error", kBridgeRefusal}}));

  // A second view of the same page, speaking to the same controller.
  auto second = views_.makeWebView(app->panel(), expectedPagePath(test::appResources()));
  auto& secondView = dynamic_cast<WebKitView&>(*second);
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), secondView.widget());
  gtk_widget_show_all(window);
  secondView.loadFile(*expectedPagePath(test::appResources()));
  ASSERT_TRUE(spinUntil([&] {
    return !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(secondView.widget())) &&
           secondView.frameGuardActive();
  }));
  EXPECT_EQ(postFrom(secondView.widget(), "window", save), (Json{{"error", kBridgeRefusal}}));

  EXPECT_TRUE(app->store().cards->state()["privateContent"]["items"].empty());
  EXPECT_EQ(shownTitles(view), Json::array());
  gtk_container_remove(GTK_CONTAINER(window), secondView.widget());
  gtk_widget_destroy(window);
}

// The page's process dies (here: killed): the same page comes back with the current
// state, and saves go through it again.
TEST_F(PanelPageTest, AKilledWebProcessBringsThePageBackAndSavesGoThrough) {
  const auto webProcesses = [] { return test::descendantsRunning(getpid(), "WebKitWebProcess"); };
  const std::set<pid_t> before = webProcesses();
  auto app = launch();
  GtkWidget* view = widgetOf(*app);
  ASSERT_TRUE(makeMemo(view, "첫 메모", ""));
  std::set<pid_t> ours;
  for (pid_t pid : webProcesses()) {
    if (!before.count(pid))
      ours.insert(pid);
  }
  ASSERT_EQ(ours.size(), 1u) << "the panel's web process";
  evaluate(view, "(window.__beforeTheKill = true)");
  ASSERT_EQ(kill(*ours.begin(), SIGKILL), 0);

  ASSERT_TRUE(waitFor(view, "window.__beforeTheKill === undefined &&"
                            " typeof window.quovinPrepareToQuit === 'function'"));
  EXPECT_TRUE(spinUntil(
      [&] { return dynamic_cast<WebKitView&>(*app->panel().state().web).frameGuardActive(); }));
  EXPECT_TRUE(waitFor(view, "document.querySelectorAll('#cards .card').length === 1"));
  EXPECT_EQ(shownTitles(view), Json::array({"첫 메모"}));
  ASSERT_TRUE(makeMemo(view, "다시 살아난 뒤", ""));
  const Json items = storedItems();
  ASSERT_EQ(items.size(), 2u) << items;
  EXPECT_EQ(items[0]["title"], "첫 메모");
  EXPECT_EQ(items[1]["title"], "다시 살아난 뒤");
}

// Resources reached through a link (an installation's "current" link): the page
// loads and its bridge answers.
TEST_F(PanelPageTest, ResourcesThroughALinkShowThePage) {
  const std::filesystem::path link = fakes_.home / "current";
  std::filesystem::create_directory_symlink(test::appResources(), link);
  fakes_.bundle.resources = link;
  auto app = launch();
  EXPECT_EQ(
      postFrom(widgetOf(*app), "window", Json{{"method", "layout"}, {"payload", Json::object()}}),
      (Json{{"result", true}}));
}

TEST_F(PanelPageTest, TheSettingsViewSavesFrostWithGlassAndSounds) {
  auto app = launch();
  GtkWidget* view = widgetOf(*app);
  const auto& window = dynamic_cast<const GtkPanelWindow&>(*app->panel().state().window);

  evaluate(view, "(document.getElementById('open-settings').click(), true)");
  ASSERT_TRUE(waitFor(view, "!document.getElementById('settings').hidden"));
  // The settings open in the panel as it is: neither wider nor without its drag strip.
  spinFor(std::chrono::milliseconds(200));
  EXPECT_EQ(app->panel().state().layoutBaseWidth, 462);
  EXPECT_TRUE(gtk_widget_get_visible(window.dragStrip()));

  evaluate(view, "(document.getElementById('settings-theme').value = 'frost',"
                 " document.getElementById('settings-frost').value = 'rose',"
                 " document.getElementById('settings-volume').value = '80',"
                 " document.getElementById('settings-save').click(), true)");
  ASSERT_TRUE(waitFor(view, "document.getElementById('settings').hidden"))
      << evaluate(view, "document.getElementById('notice').textContent").value_or("");
  const Json settings = app->store().cards->state()["privateContent"]["settings"];
  EXPECT_EQ(settings["theme"], "frost");
  EXPECT_EQ(settings["frostColor"], "rose");
  EXPECT_EQ(settings["volume"], 80);
  EXPECT_EQ(app->launcher().state().orb->theme(), "frost");
  EXPECT_EQ(app->launcher().state().interfaceSounds->currentTheme(), InterfaceSounds::Theme::frost);
  EXPECT_TRUE(spinUntil([&] { return app->panel().state().layoutBaseWidth == 462; }));

  // In frost the page reports its areas: the bar and the card list.
  ASSERT_TRUE(spinUntil([&] { return app->launcher().state().glass->patchCount() == 2; }));
  const Rect bar = app->launcher().state().glass->regions()[0].rect;
  EXPECT_GT(bar.width, 300);
  EXPECT_NEAR(bar.maxY(), 662, 1) << "the bar lies at the top of the panel";

  // Button presses ask for the tap; the fake clips hear of it.
  fakes_.soundClips.log.clear();
  evaluate(view, "(document.getElementById('open-settings').click(), true)");
  EXPECT_TRUE(spinUntil([&] {
    return std::find(fakes_.soundClips.log.begin(), fakes_.soundClips.log.end(),
                     "play themes/frost/button-tap.wav") != fakes_.soundClips.log.end();
  }));
  EXPECT_TRUE(spinUntil([&] { return app->launcher().state().glass->patchCount() == 3; }))
      << "the open settings view is frosted too";

  // Leaving frost clears the glass.
  evaluate(view, "(document.getElementById('settings-theme').value = 'mono',"
                 " document.getElementById('settings-save').click(), true)");
  EXPECT_TRUE(spinUntil([&] { return app->launcher().state().glass->patchCount() == 0; }));
}

// Protected cards on the real page, with the fake clock and authenticator: a click
// reveals a value; when its lease ends the shield rises and the page masks it, and
// the shield goes only once the page answered; without the page's function it
// stays; "모두 잠그기" masks everything.
TEST_F(PanelPageTest, AProtectedCardEditedInItsWindowIsSealedAndThePageFollows) {
  const SecretBytes key(std::vector<std::uint8_t>(32, 0x42));
  fakes_.keychain.put(kProtectionKeyService, kProtectionKeyAccount, key.span());
  fakes_.clock.setNow(std::chrono::system_clock::now());
  GtkCardWindowViews cardViews(nullptr);
  fakes_.cardWindowViews = &cardViews;
  // The password checked by PAM through pam_matrix, typed into the real dialog.
  constexpr const char* kPassword = "pw-Zindle1";
  const std::filesystem::path pamConfig = fakes_.home.path() / "pam.d";
  std::filesystem::create_directories(pamConfig);
  const std::filesystem::path passdb = fakes_.home.path() / "passdb";
  std::ofstream(passdb) << getpwuid(getuid())->pw_name << ":" << kPassword << ":zindle\n";
  std::ofstream(pamConfig / "zindle")
      << "auth required " ZINDLE_PAM_MATRIX " passdb=" << passdb.string() << "\n"
      << "account required " ZINDLE_PAM_MATRIX " passdb=" << passdb.string() << "\n";
  PamAuthenticator pam(fakes_.mainQueue, nullptr, {"zindle", pamConfig});
  fakes_.authenticatorOverride = &pam;
  auto app = launch();
  GtkWidget* view = widgetOf(*app);
  CardStore& cards = *app->store().cards;
  cards.savePreferences({{"settings", {{"theme", "pink"}}}});
  cards.protectedCards().protectCard(
      {{"id", "A"}, {"type", "text"}, {"title", "비밀 A"}, {"value", "옛 값"}}, std::nullopt, key);
  app->panel().publishState(false);
  const auto until = [&](const std::string& expression) {
    return spinUntil([&] {
      fakes_.mainQueue.runAll();
      for (auto* queue : fakes_.serialQueues)
        queue->runAll();
      return evaluate(view, expression) == Json(true);
    });
  };
  const auto press = [&](const std::string& action) {
    evaluate(view, "(document.querySelector('[data-id=\"A\"] [data-action=\"" + action +
                       "\"]').click(), true)");
  };

  ASSERT_TRUE(until("!!document.querySelector('[data-id=\"A\"] [data-action=\"reveal\"]')"));
  press("reveal");
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    fakes_.mainQueue.runAll();
    dialog = test::openPasswordDialog();
    GtkWidget* entry = dialog ? test::passwordEntry(dialog) : nullptr;
    return entry && gtk_widget_get_sensitive(entry) && gtk_widget_get_realized(entry);
  }));
  test::typeAndConfirm(dialog, kPassword);
  ASSERT_TRUE(until("document.body.innerText.includes('옛 값')"));

  // "편집" within the lease opens the editor at once; the page marks it.
  press("edit");
  ASSERT_TRUE(until("!document.getElementById('protected-editing').hidden"));
  ASSERT_EQ(app->protection().state().protectedEditors.size(), 1u);
  EXPECT_EQ(test::openPasswordDialog(), nullptr) << "within the lease nothing is asked";
  EXPECT_EQ(evaluate(view, "document.getElementById('settings-theme').disabled"), Json(true));

  // The real editor window: the memo typed, then "저장".
  const auto window = app->cardWindows().state().cardWindows.windows().front().second;
  auto& editor = dynamic_cast<GtkCardWindowView&>(window->view());
  ASSERT_TRUE(spinUntil([&] { return editor.isVisible(); }));
  EXPECT_TRUE(editor.protectChecked());
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(editor.memoView())), "새 값", -1);
  window->saveChanges();
  EXPECT_TRUE(until("document.body.innerText.includes('새 값') &&"
                    " document.getElementById('protected-editing').hidden"));

  const Json stored = storedItems();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].value("protected", false), true);
  EXPECT_TRUE(stored[0].contains("protectedRef"));
  EXPECT_EQ(stored.dump().find("새 값"), std::string::npos) << "sealed, not in the document";
  EXPECT_EQ(cards.protectedCards().readProtected("A", key).card.at("value"), "새 값");
}

TEST_F(PanelPageTest, RevealedValuesAreMaskedBeforeTheShieldGoes) {
  const SecretBytes key(std::vector<std::uint8_t>(32, 0x42));
  fakes_.keychain.put(kProtectionKeyService, kProtectionKeyAccount, key.span());
  // The page counts down on its own clock.
  fakes_.clock.setNow(std::chrono::system_clock::now());
  auto app = launch();
  GtkWidget* view = widgetOf(*app);
  CardStore& cards = *app->store().cards;
  cards.savePreferences({{"settings", {{"theme", "pink"}}}});
  for (const char* id : {"A", "B"})
    cards.protectedCards().protectCard({{"id", id},
                                        {"type", "text"},
                                        {"title", std::string("비밀 ") + id},
                                        {"value", std::string("값-") + id}},
                                       std::nullopt, key);
  app->panel().publishState(false);

  const auto pump = [&] {
    fakes_.mainQueue.runAll();
    for (auto* queue : fakes_.serialQueues)
      queue->runAll();
  };
  const auto until = [&](const std::string& expression) {
    return spinUntil([&] {
      pump();
      return evaluate(view, expression) == Json(true);
    });
  };
  const auto authenticate = [&](std::size_t dialogs) {
    ASSERT_TRUE(spinUntil([&] {
      pump();
      return fakes_.authenticator.contexts.size() == dialogs;
    }));
    fakes_.authenticator.last()->succeed();
  };
  const auto shield = [&] {
    return gtk_widget_get_visible(
        dynamic_cast<GtkPanelWindow&>(*app->panel().state().window).privacyShield());
  };
  const std::string shown = "document.body.innerText";
  const std::string click = "(document.querySelector('[data-id=\"A\"] [data-action=\"reveal\"]')"
                            ".click(), true)";

  ASSERT_TRUE(until("!!document.querySelector('[data-id=\"A\"] [data-action=\"reveal\"]')"));
  EXPECT_EQ(evaluate(view, "document.getElementById('lock-all').hidden"), Json(true))
      << "nothing is revealed to lock";
  evaluate(view, click);
  authenticate(1);
  ASSERT_TRUE(until(shown + ".includes('값-A')"));
  EXPECT_TRUE(until("!document.getElementById('lock-all').hidden"));

  // A copy of the shown value says when the clipboard lets it go: 30 seconds, well
  // within the lease.
  evaluate(view, "(document.querySelector('[data-id=\"A\"] [data-action=\"copy\"]').click(),"
                 " true)");
  EXPECT_TRUE(until("/^복사했어요\\. (29|30)초 뒤 클립보드에서 지워져요\\.$/"
                    ".test(document.getElementById('notice').textContent)"));

  // The lease ends: the shield is up and the view out of reach before the page
  // answered, and goes once it masked.
  fakes_.scheduler.advance(Duration(300));
  EXPECT_TRUE(shield());
  EXPECT_FALSE(gtk_widget_get_sensitive(view));
  EXPECT_TRUE(spinUntil([&] { return !shield(); }));
  EXPECT_TRUE(gtk_widget_get_sensitive(view));
  EXPECT_EQ(evaluate(view, shown + ".includes('값-A')"), Json(false));

  // Everything at once, then "모두 잠그기".
  evaluate(view, "(document.getElementById('reveal-all').click(), true)");
  authenticate(2);
  ASSERT_TRUE(until(shown + ".includes('값-A') && " + shown + ".includes('값-B')"));
  evaluate(view, "(document.getElementById('lock-all').click(), true)");
  EXPECT_TRUE(until("!" + shown + ".includes('값-')"));
  EXPECT_TRUE(until("document.getElementById('lock-all').hidden"));
  EXPECT_TRUE(spinUntil([&] {
    pump();
    return app->readAccess().readSessions().size() == 0 && !shield();
  }));

  // A page without the function leaves the shield up.
  evaluate(view, click);
  authenticate(3);
  ASSERT_TRUE(until(shown + ".includes('값-A')"));
  evaluate(view, "(delete window.quovinRemaskReads, true)");
  fakes_.scheduler.advance(Duration(300));
  // Scripts run in order: once this one answered, so had the question.
  evaluate(view, "true");
  EXPECT_TRUE(shield());
  EXPECT_TRUE(app->readAccess().state().readRemaskBarrier.requiresShield());
}

// Quitting asks the page: an open editor with a change keeps the application with
// the notice and the text; a clean page lets it quit. A page without the function,
// answering with a promise or busy past the time limit keeps it running too.
TEST_F(PanelPageTest, QuittingAsksTheRealPage) {
  auto app = launch();
  GtkWidget* view = widgetOf(*app);
  const std::vector<bool>& replies = fakes_.application.terminateReplies;
  // Quit requests are answered through the main and storage queues of the fakes.
  const auto quit = [&] {
    const std::size_t before = replies.size();
    app->applicationShouldTerminate();
    return spinUntil([&] {
      fakes_.mainQueue.runAll();
      for (auto* queue : fakes_.serialQueues)
        queue->runAll();
      return replies.size() > before;
    });
  };

  evaluate(view, "(document.getElementById('new-card').click(),"
                 " document.getElementById('editor-value').value = '저장 안 한 글',"
                 " document.getElementById('editor').dispatchEvent(new Event('input')), true)");
  ASSERT_TRUE(quit());
  EXPECT_EQ(replies.back(), false);
  EXPECT_TRUE(waitFor(view, "document.getElementById('notice').textContent === "
                            "'작성 중인 내용을 저장하거나 취소한 뒤 종료해 주세요.'"));
  EXPECT_EQ(evaluate(view, "document.getElementById('editor-value').value"), Json("저장 안 한 글"));
  EXPECT_FALSE(app->shell().terminationPending);

  struct Variant {
    const char* name;
    const char* function;
  };
  const Variant busy[] = {
      {"missing", "undefined"},
      {"a promise", "() => Promise.resolve(false)"},
      {"the text false", "() => 'false'"},
  };
  evaluate(view, "(document.getElementById('editor-cancel').click(), true)");
  for (const Variant& variant : busy) {
    SCOPED_TRACE(variant.name);
    evaluate(view, std::string("(window.__quit = window.quovinPrepareToQuit,"
                               " window.quovinPrepareToQuit = ") +
                       variant.function + ", true)");
    ASSERT_TRUE(quit());
    EXPECT_EQ(replies.back(), false);
    evaluate(view, "(window.quovinPrepareToQuit = window.__quit, true)");
  }

  // Blocked past the time limit: the timeout answers; the late false changes nothing.
  evaluate(view,
           "(window.__quit = window.quovinPrepareToQuit, window.quovinPrepareToQuit ="
           " () => { const end = Date.now() + 1500; while (Date.now() < end); return false; },"
           " true)");
  const std::size_t before = replies.size();
  app->applicationShouldTerminate();
  fakes_.scheduler.advance(Duration(5));
  EXPECT_EQ(replies.size(), before + 1);
  EXPECT_EQ(replies.back(), false);
  spinFor(std::chrono::milliseconds(2000));
  fakes_.mainQueue.runAll();
  EXPECT_EQ(replies.size(), before + 1);
  EXPECT_FALSE(app->shell().terminationPending);
  evaluate(view, "(window.quovinPrepareToQuit = window.__quit, true)");

  ASSERT_TRUE(quit());
  EXPECT_EQ(replies.back(), true) << "nothing unsaved";
  EXPECT_TRUE(app->shell().terminationPending);
}

// The page's clipboard texts, newest first.
Json shownClips(GtkWidget* view) {
  return evaluate(view, "[...document.querySelectorAll('#clips .clip-text')]"
                        ".map(e => e.textContent)")
      .value_or(Json());
}

TEST_F(PanelPageTest, TheClipboardToolShowsAnotherClientsCopyAndCopiesAClipBack) {
  GtkPasteboard board;
  GLibScheduler scheduler; // the poll runs on the real main loop
  fakes_.pasteboard = &board;
  fakes_.schedulerOverride = &scheduler;
  auto app = launch();
  GtkWidget* view = widgetOf(*app);
  evaluate(view, "(document.getElementById('clip-auto').click(), true)");
  ASSERT_TRUE(
      spinUntil([&] { return app->companionsController().state().clipboardObserver.enabled(); }));

  const auto copiedElsewhere = [&](const char* text) {
    const long before = board.changeCount();
    {
      test::ForeignOwner owner(text);
      EXPECT_TRUE(owner.owned());
      EXPECT_TRUE(waitFor(view, "[...document.querySelectorAll('#clips .clip-text')]"
                                ".some(e => e.textContent === " +
                                    Json(text).dump() + ")"));
    }
    // Its owner has gone; the clipboard is empty again.
    EXPECT_TRUE(spinUntil([&] { return board.changeCount() >= before + 2; }));
  };
  copiedElsewhere("첫째 글");
  copiedElsewhere("둘째 글 😀");
  EXPECT_EQ(shownClips(view), Json::array({"둘째 글 😀", "첫째 글"}));

  evaluate(view, "(document.querySelector('#clips li:last-child .clip-text').click(), true)");
  EXPECT_TRUE(waitFor(view, "document.getElementById('notice').textContent === '복사했어요.'"));
  EXPECT_EQ(test::peerRead()["text"], "첫째 글");

  // What Ctrl+V on the panel sends goes in at the caret of the focused field.
  evaluate(view, "(document.getElementById('new-card').click(),"
                 " document.getElementById('editor-title').value = '앞뒤',"
                 " document.getElementById('editor-title').setSelectionRange(1, 1), true)");
  app->panel().jsEvent("quovin-paste", "중간");
  EXPECT_TRUE(waitFor(view, "document.getElementById('editor-title').value === '앞중간뒤'"));
}

// The page under the keyboard and a screen reader, in a theme whose list it draws:
// Ctrl+F and Ctrl+N, Escape asking before it throws typed text away, a card's menu
// opened, walked and closed by keys, Alt+↓ (on the card or its ⋯) and a drag moving
// a card, Ctrl+S saving the editor, the focus kept after a save and a delete, every
// field labelled and every card action named after its card.
TEST_F(PanelPageTest, TheKeyboardAndScreenReadersReachEveryPart) {
  auto app = launch();
  GtkWidget* view = widgetOf(*app);
  CardStore& cards = *app->store().cards;
  cards.savePreferences({{"settings", {{"theme", "pink"}}}});
  for (const char* id : {"A", "B", "C"})
    cards.upsertUnprotected({{"id", id},
                             {"type", "text"},
                             {"title", std::string("메모 ") + id},
                             {"value", "내용"},
                             {"pinned", false},
                             {"protected", false}});
  app->panel().publishState(false);
  ASSERT_TRUE(waitFor(view, "document.querySelectorAll('#cards .card').length === 3"));
  const auto key = [&](const std::string& target, const std::string& init) {
    evaluate(view, "(" + target +
                       ".dispatchEvent(new KeyboardEvent('keydown', {bubbles: true,"
                       " cancelable: true, " +
                       init + "})), true)");
  };
  const std::string focused = "document.activeElement";
  const auto order = [&] {
    Json ids = Json::array();
    for (const Json& card : cards.state()["privateContent"]["items"])
      ids.push_back(card["id"]);
    return ids;
  };

  key("document.body", "code: 'KeyF', key: 'f', ctrlKey: true");
  EXPECT_TRUE(waitFor(view, focused + ".id === 'search'"));
  key(focused, "code: 'KeyN', key: 'ㅜ', ctrlKey: true");
  ASSERT_TRUE(waitFor(view, "!document.getElementById('editor').hidden && " + focused +
                                ".id === 'editor-title'"));
  // Escape asks before typed text goes; Escape in the question keeps it.
  evaluate(view, "(document.getElementById('editor-title').value = '반쯤 쓴 메모',"
                 " document.getElementById('editor').dispatchEvent(new Event('input')), true)");
  key(focused, "key: 'Escape'");
  ASSERT_TRUE(waitFor(view, "!document.getElementById('confirm').hidden"));
  EXPECT_EQ(evaluate(view, "document.getElementById('confirm-title').textContent"),
            Json("작성 중인 내용을 버릴까요?"));
  key(focused, "key: 'Escape'");
  ASSERT_TRUE(waitFor(view, "document.getElementById('confirm').hidden"));
  EXPECT_EQ(evaluate(view, "document.getElementById('editor-title').value"), Json("반쯤 쓴 메모"));
  key(focused, "key: 'Escape'");
  ASSERT_TRUE(waitFor(view, "!document.getElementById('confirm').hidden"));
  click(view, "confirm-ok");
  ASSERT_TRUE(waitFor(view, "document.getElementById('editor').hidden"));

  // A card's menu: arrows open it and walk round it, Escape closes it back to its button.
  const std::string menuOfA = "document.querySelector('[data-id=\"A\"] [data-action=\"menu\"]')";
  evaluate(view, "(" + menuOfA + ".focus(), true)");
  key(menuOfA, "key: 'ArrowDown'");
  ASSERT_TRUE(waitFor(view, menuOfA + ".getAttribute('aria-expanded') === 'true' && " + focused +
                                ".dataset.action === 'pin'"));
  key(focused, "key: 'ArrowUp'");
  EXPECT_TRUE(waitFor(view, focused + ".dataset.action === 'delete' && " + focused +
                                ".getAttribute('aria-label') === '‘메모 A’ 삭제'"));
  key(focused, "key: 'Escape'");
  EXPECT_TRUE(waitFor(view, menuOfA + ".getAttribute('aria-expanded') === 'false' && " + focused +
                                " === " + menuOfA));
  // Ctrl+F from an open menu finds the search and leaves no menu open behind it.
  key(menuOfA, "key: 'ArrowDown'");
  ASSERT_TRUE(waitFor(view, menuOfA + ".getAttribute('aria-expanded') === 'true'"));
  key(focused, "code: 'KeyF', key: 'f', ctrlKey: true");
  EXPECT_TRUE(waitFor(view, focused + ".id === 'search' && " + menuOfA +
                                ".getAttribute('aria-expanded') === 'false'"));

  // Alt+↓ moves the focused card, which keeps the focus; on its ⋯ Alt+↑ moves it
  // back, the menu staying shut and the focus on ⋯.
  evaluate(view, "(document.querySelector('[data-id=\"A\"]').focus(), true)");
  key(focused, "key: 'ArrowDown', altKey: true");
  ASSERT_TRUE(spinUntil([&] { return order() == Json({"B", "A", "C"}); }));
  EXPECT_TRUE(waitFor(view, focused + ".dataset.id === 'A'"));
  evaluate(view, "(" + menuOfA + ".focus(), true)");
  key(focused, "key: 'ArrowUp', altKey: true");
  ASSERT_TRUE(spinUntil([&] { return order() == Json({"A", "B", "C"}); }));
  EXPECT_TRUE(waitFor(view, focused + " === " + menuOfA + " && " + menuOfA +
                                ".getAttribute('aria-expanded') === 'false'"));
  // A card dragged onto the lower half of another goes after it.
  evaluate(view, R"((() => {
    const card = (id) => document.querySelector(`[data-id="${id}"]`);
    const data = new DataTransfer();
    const at = (id) => { const r = card(id).getBoundingClientRect(); return r.bottom - 2; };
    card('B').dispatchEvent(new DragEvent('dragstart', {bubbles: true, dataTransfer: data}));
    card('C').dispatchEvent(new DragEvent('dragover', {bubbles: true, cancelable: true, dataTransfer: data, clientY: at('C')}));
    card('C').dispatchEvent(new DragEvent('drop', {bubbles: true, cancelable: true, dataTransfer: data, clientY: at('C')}));
    return true;
  })())");
  EXPECT_TRUE(spinUntil([&] { return order() == Json({"A", "C", "B"}); }));

  // Ctrl+S saves the editor, and the card saved takes the focus.
  key("document.body", "code: 'KeyN', key: 'n', ctrlKey: true");
  ASSERT_TRUE(waitFor(view, focused + ".id === 'editor-title'"));
  evaluate(view, "(document.getElementById('editor-title').value = '새로 쓴 메모',"
                 " document.getElementById('editor').dispatchEvent(new Event('input')), true)");
  key(focused, "code: 'KeyS', key: 's', ctrlKey: true");
  ASSERT_TRUE(spinUntil([&] { return order().size() == 4; }));
  EXPECT_TRUE(waitFor(view, "document.getElementById('editor').hidden && " + focused +
                                ".matches('.card') && " + focused +
                                ".querySelector('.card-title').textContent === '새로 쓴 메모'"));

  // A card deleted by keys, through its menu and the dialog, leaves the focus on the
  // card after it.
  const std::string menuOfC = "document.querySelector('[data-id=\"C\"] [data-action=\"menu\"]')";
  const Json afterC = evaluate(view, "(() => { const ids = [...document.querySelectorAll("
                                     "'#cards .card')].map(c => c.dataset.id); return"
                                     " ids[ids.indexOf('C') + 1]; })()")
                          .value_or(Json());
  ASSERT_TRUE(afterC.is_string());
  evaluate(view, "(" + menuOfC + ".focus(), true)");
  key(menuOfC, "key: 'ArrowUp'");
  ASSERT_TRUE(waitFor(view, focused + ".dataset.action === 'delete'"));
  evaluate(view, "(" + focused + ".click(), true)");
  ASSERT_TRUE(waitFor(view, "!document.getElementById('confirm').hidden"));
  key(focused, "key: 'Tab'");
  key(focused, "key: 'Enter'");
  ASSERT_TRUE(spinUntil([&] { return order().size() == 3; }));
  EXPECT_TRUE(waitFor(view, focused + ".dataset.id === " + afterC.dump()));

  // Every field has a label element; every control of a card names the card.
  EXPECT_EQ(evaluate(view, "[...document.querySelectorAll('input, select, textarea')]"
                           ".filter(f => f.labels.length === 0).map(f => f.id || f.name)"),
            Json::array());
  EXPECT_EQ(evaluate(view, "[...document.querySelectorAll('#cards .card')].flatMap(c =>"
                           " [...c.querySelectorAll('button')].filter(b => !(b.getAttribute("
                           "'aria-label') || '').startsWith('‘' + c.querySelector('.card-title')"
                           ".textContent + '’')).map(b => c.dataset.id + ' ' + b.textContent))"),
            Json::array());
}

// A colour read off the screen or the page, 0-255 per channel.
struct Colour {
  double r = 0, g = 0, b = 0;
};

double luminance(const Colour& c) {
  const auto linear = [](double v) {
    v /= 255;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast(const Colour& a, const Colour& b) {
  const double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

double distance(const Colour& a, const Colour& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

Colour pixelAt(GdkPixbuf* shot, int x, int y) {
  const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) +
                    x * gdk_pixbuf_get_n_channels(shot);
  return {double(p[0]), double(p[1]), double(p[2])};
}

// The pixel of the box [x, y, width, height] farthest from `ground`: a glyph's stem.
Colour inkIn(GdkPixbuf* shot, const Json& box, const Colour& ground) {
  Colour ink = ground;
  const int right =
      std::min<int>(box[0].get<double>() + box[2].get<double>(), gdk_pixbuf_get_width(shot));
  const int bottom =
      std::min<int>(box[1].get<double>() + box[3].get<double>(), gdk_pixbuf_get_height(shot));
  for (int y = std::max(0, int(box[1].get<double>())); y < bottom; ++y)
    for (int x = std::max(0, int(box[0].get<double>())); x < right; ++x)
      if (distance(pixelAt(shot, x, y), ground) > distance(ink, ground))
        ink = pixelAt(shot, x, y);
  return ink;
}

// A page colour as getComputedStyle gives it: "rgb(r, g, b)" or "rgba(r, g, b, a)".
std::pair<Colour, double> cssColour(const Json& text) {
  double c[4] = {0, 0, 0, 1};
  if (text.is_string())
    std::sscanf(text.get<std::string>().c_str(), "%*[^(](%lf, %lf, %lf, %lf", &c[0], &c[1], &c[2],
                &c[3]);
  return {{c[0], c[1], c[2]}, c[3]};
}

// The colour most pixels of the box [x, y, width, height] show, each channel to
// steps of 8: a control's own ground under its text or its mark.
Colour commonIn(GdkPixbuf* shot, const Json& box) {
  std::map<std::array<int, 3>, int> counts;
  const int left = std::max(0, int(box[0].get<double>()));
  const int top = std::max(0, int(box[1].get<double>()));
  const int right =
      std::min<int>(box[0].get<double>() + box[2].get<double>(), gdk_pixbuf_get_width(shot));
  const int bottom =
      std::min<int>(box[1].get<double>() + box[3].get<double>(), gdk_pixbuf_get_height(shot));
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const Colour c = pixelAt(shot, x, y);
      ++counts[{int(c.r) / 8, int(c.g) / 8, int(c.b) / 8}];
    }
  if (counts.empty())
    return {};
  const auto most =
      std::max_element(counts.begin(), counts.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  return {most->first[0] * 8 + 4.0, most->first[1] * 8 + 4.0, most->first[2] * 8 + 4.0};
}

// Every form control the page shows in full at this moment, with the boxes its
// drawing is read from: "text" (a field's or a select's text on its own ground),
// "arrow" (a select's or a number field's arrows), "outside" (what lies around a
// box, range or mark) and "fill" (where a checked box or radio shows its fill).
constexpr const char* kShownControls = R"((() => {
  const shown = (e) => {
    const r = e.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0 || r.left < 5 || r.top < 5 || r.right > innerWidth ||
        r.bottom > innerHeight) return false;
    for (let p = e.parentElement; p; p = p.parentElement) {
      if (getComputedStyle(p).overflowY === 'visible') continue;
      const b = p.getBoundingClientRect();
      if (r.top < b.top || r.bottom > b.bottom) return false;
    }
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return hit === e || e.contains(hit);
  };
  const measure = document.createElement('canvas').getContext('2d');
  return [...document.querySelectorAll('input, select, textarea')].filter(shown).map((e) => {
    const r = e.getBoundingClientRect();
    const s = getComputedStyle(e);
    const px = (name) => parseFloat(s[name]) || 0;
    const box = [r.left, r.top, r.width, r.height];
    const name = e.id || e.name || e.type;
    const ground = s.backgroundColor;
    if (e.type === 'checkbox' || e.type === 'radio' || e.type === 'range') {
      const kind = e.type === 'range' ? 'range' : 'mark';
      const fill = e.type === 'checkbox' ? [r.left + 3, r.top + 3] : [r.left + 3, r.top + r.height / 2];
      return { name, kind, checked: e.checked, box, fill, ground,
               outside: [r.left - 5, r.top + 2, 3, r.height - 4] };
    }
    const content = [r.left + px('borderLeftWidth') + px('paddingLeft'),
                     r.top + px('borderTopWidth') + px('paddingTop')];
    const width = r.right - px('borderRightWidth') - px('paddingRight') - content[0];
    const height = r.bottom - px('borderBottomWidth') - px('paddingBottom') - content[1];
    const text = (e.tagName === 'SELECT' ? (e.selectedOptions[0] || {}).textContent
                                         : e.value || e.placeholder || '').split('\n')[0];
    measure.font = s.font;
    const line = Math.min(height, parseFloat(s.lineHeight) || px('fontSize') * 1.5);
    const control = { name, kind: 'field', box, ground,
                      text: text ? [content[0], content[1], Math.min(width, measure.measureText(text).width + 1), line] : null };
    if (e.tagName === 'SELECT')
      control.arrow = [r.right - px('borderRightWidth') - px('paddingRight'), content[1], px('paddingRight'), height];
    if (e.type === 'number') {
      control.arrow = [content[0] + width - 16, r.top + px('borderTopWidth') + 1, 16, r.height - 2 * px('borderTopWidth') - 2];
      control.text[2] = Math.min(control.text[2], width - 18);
    }
    return control;
  });
})())";

// Every theme in its light and dark variant, each view of the panel, saved as
// page-<theme>-<light|dark>-<view>.png beside the other screenshots; in each the
// panel's ground and text are the theme's colours, and the text keeps 4.5:1 against
// what lies under it; so do the form controls the editor, the settings and the tools
// show, as the engine draws them. The dark variant comes from GTK's dark preference,
// which the web view passes on as prefers-color-scheme.
TEST_F(PanelPageTest, EveryThemeAndItsDarkVariantStyleThePanel) {
  const SecretBytes key(std::vector<std::uint8_t>(32, 0x42));
  fakes_.keychain.put(kProtectionKeyService, kProtectionKeyAccount, key.span());
  fakes_.clock.setNow(std::chrono::system_clock::now());
  PangoTextMeasurer measurer;
  GtkNativeCardsSurfaces surfaces(measurer);
  fakes_.nativeCardsSurfaces = &surfaces;
  fakes_.textMeasurer = &measurer;
  auto app = launch();
  GtkWidget* view = widgetOf(*app);
  auto& panel = dynamic_cast<GtkPanelWindow&>(*app->panel().state().window);
  CardStore& cards = *app->store().cards;
  cards.manageGroups({{"action", "create"}, {"name", "집"}});
  const std::string home = cards.groups().at(0).id;
  const auto memo = [](const char* id, const char* title, const char* value) {
    return Json{{"id", id},       {"type", "text"},  {"title", title},
                {"value", value}, {"pinned", false}, {"protected", false}};
  };
  Json shopping = memo("M", "장보기", "우유, 달걀, 빵\n두부 한 모");
  shopping["groupID"] = home;
  cards.upsertUnprotected(shopping);
  Json meeting = memo("P", "회의 메모", "금요일 3시, 회의실 B");
  meeting["pinned"] = true;
  cards.upsertUnprotected(meeting);
  Json contract = memo("F", "계약서", "계약서.pdf");
  contract["type"] = "file";
  const std::string pdf = "%PDF-1.4\n";
  cards.upsertUnprotected(contract, SecretBytes::fromString(pdf));
  cards.protectedCards().protectCard(
      {{"id", "S"}, {"type", "text"}, {"title", "은행"}, {"value", "1234-5678"}}, std::nullopt,
      key);
  cards.protectedCards().protectCard(
      {{"id", "T"}, {"type", "text"}, {"title", "여권"}, {"value", "M12345678"}}, std::nullopt,
      key);
  const auto useTheme = [&](const std::string& theme) {
    cards.savePreferences({{"settings", {{"theme", theme}}}});
    app->panel().publishState(false);
    ASSERT_TRUE(waitFor(view, "document.body.classList.contains('theme-" + theme + "')"));
  };
  const auto pump = [&] {
    fakes_.mainQueue.runAll();
    for (auto* queue : fakes_.serialQueues)
      queue->runAll();
  };

  // One value revealed for every theme whose list the page draws.
  useTheme("pink");
  evaluate(view, "(document.querySelector('[data-id=\"S\"] [data-action=\"reveal\"]').click(),"
                 " true)");
  ASSERT_TRUE(spinUntil([&] {
    pump();
    return !fakes_.authenticator.contexts.empty();
  }));
  fakes_.authenticator.last()->succeed();
  ASSERT_TRUE(spinUntil([&] {
    pump();
    return evaluate(view, "!!document.querySelector('[data-revealed=\"S\"]')") == Json(true);
  }));

  GtkSettings* gtkSettings = gtk_settings_get_default();
  const std::filesystem::path folder = ZINDLE_SCREENSHOTS;
  std::filesystem::create_directories(folder);
  // The panel as drawn once the page's frame with what the script changed is on
  // screen. The page's animation frames say only that the web process made a frame,
  // and WebKit says nothing when the panel shows it: so after the animations end
  // the page colours a pixel of its own anew, on the bottom edge, which nothing
  // measures, and each paint of the panel looks for that colour there. The frame
  // that brings it brings everything the script changed before it.
  int shots = 0;
  const auto shoot = [&](const std::string& name) -> GdkPixbuf* {
    EXPECT_TRUE(waitFor(view, "document.getAnimations().every(a => a.playState !== 'running')"));
    ++shots;
    const Colour mark{8.0 + shots % 16 * 15, 8.0 + shots / 16 % 16 * 15, 24};
    const Json viewport = evaluate(view, R"((() => {
      let mark = document.getElementById('shot-mark');
      if (!mark) {
        mark = document.createElement('div');
        mark.id = 'shot-mark';
        mark.style.cssText = 'position: fixed; bottom: 0; width: 1px; height: 1px;' +
                             ' z-index: 2147483647; pointer-events: none';
        document.body.append(mark);
      }
      mark.style.left = Math.floor(innerWidth / 2) + 'px';
      mark.style.background = 'rgb()" + std::to_string(int(mark.r)) +
                                             ", " + std::to_string(int(mark.g)) + R"(, 24)';
      return [innerWidth, innerHeight];
    })())")
                              .value_or(Json());
    EXPECT_TRUE(viewport.is_array()) << name;
    GdkWindow* window = gtk_widget_get_window(panel.window());
    int x = 0, y = 0;
    if (viewport.is_array()) {
      // The viewport's pixel, scaled to the view, in the panel's window.
      const double sx = gtk_widget_get_allocated_width(view) / viewport[0].get<double>();
      const double sy = gtk_widget_get_allocated_height(view) / viewport[1].get<double>();
      gtk_widget_translate_coordinates(view, panel.window(),
                                       int((std::floor(viewport[0].get<double>() / 2) + 0.5) * sx),
                                       int((viewport[1].get<double>() - 0.5) * sy), &x, &y);
    }
    struct Watch {
      GdkWindow* window;
      int x, y;
      Colour mark;
      bool shown = false;
    } watch{window, x, y, mark};
    const auto look = +[](Watch* w) {
      GdkPixbuf* pixel = gdk_pixbuf_get_from_window(w->window, w->x, w->y, 1, 1);
      if (pixel) {
        w->shown = w->shown || distance(pixelAt(pixel, 0, 0), w->mark) <= 3;
        g_object_unref(pixel);
      }
    };
    GdkFrameClock* clock = gtk_widget_get_frame_clock(panel.window());
    const gulong id = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(look), &watch);
    look(&watch);
    EXPECT_TRUE(spinUntil([&] { return watch.shown; })) << name << ": the page's frame came";
    g_signal_handler_disconnect(clock, id);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                                 gdk_window_get_height(window));
    EXPECT_TRUE(shot) << name;
    if (shot)
      gdk_pixbuf_save(shot, (folder / (name + ".png")).c_str(), "png", nullptr, nullptr);
    return shot;
  };
  // The page's ground beside the list and the text of `selector` on its ground.
  const auto checkColours = [&](GdkPixbuf* shot, const std::string& where,
                                const std::string& selector) {
    SCOPED_TRACE(where + " " + selector);
    const Json page = evaluate(view, R"((() => {
      const probe = document.createElement('i');
      document.body.append(probe);
      const colour = (name) => { probe.style.color = `var(${name})`; return getComputedStyle(probe).color; };
      const palette = { ground: colour('--ground'), ink: colour('--text') };
      probe.remove();
      const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
      const text = document.querySelector(')" +
                                         selector + R"(');
      // Where the text's own ground shows: its box's padding, or its card's.
      const host = text.closest('.card, .tool');
      const under = host ? [host.getBoundingClientRect().left + 5, box(text)[1] + box(text)[3] / 2]
                         : [box(text)[0] + 2, box(text)[1] + box(text)[3] / 2];
      return { ...palette, app: box(document.getElementById('app')), text: box(text), under };
    })())")
                          .value_or(Json());
    ASSERT_TRUE(page.is_object()) << "the page answered";
    const auto [ground, groundAlpha] = cssColour(page["ground"]);
    const auto [text, textAlpha] = cssColour(page["ink"]);
    // Left of the status line, which shows nothing here.
    const Colour besideTheList =
        pixelAt(shot, int(page["app"][0].get<double>()) + 4,
                int(page["app"][1].get<double>() + page["app"][3].get<double>()) - 20);
    // A translucent ground (frost) shows the glass and the desktop through it.
    if (groundAlpha == 1) {
      EXPECT_LE(distance(besideTheList, ground), 3) << "the panel's ground is the theme's";
    }
    const Json box = page["text"];
    const Colour under =
        pixelAt(shot, int(page["under"][0].get<double>()), int(page["under"][1].get<double>()));
    const Colour ink = inkIn(shot, box, under);
    if (textAlpha == 1) {
      EXPECT_LE(distance(ink, text), 40) << "the text is drawn in the theme's colour";
    }
    EXPECT_GE(contrast(ink, under), 4.5);
  };

  // Every form control shown is drawn in the theme's palette: on its own ground of
  // the theme's colour, its text at 4.5:1 against that ground, its arrows, edges
  // and marks at 3:1 against what they lie on, all read off the screen.
  const auto checkControls = [&](GdkPixbuf* shot, const std::string& where) {
    const Json controls = evaluate(view, kShownControls).value_or(Json());
    ASSERT_TRUE(controls.is_array() && !controls.empty()) << where;
    for (const Json& c : controls) {
      SCOPED_TRACE(where + " " + c["name"].get<std::string>());
      const auto [drawn, alpha] = cssColour(c["ground"]);
      if (c["kind"] == "field") {
        const Colour ground = commonIn(shot, c["box"]);
        if (alpha == 1) {
          EXPECT_LE(distance(ground, drawn), 10) << "its ground is the theme's";
        }
        if (c["text"].is_array()) {
          EXPECT_GE(contrast(inkIn(shot, c["text"], ground), ground), 4.5) << "its text";
        }
        if (c.contains("arrow")) {
          const Colour face = commonIn(shot, c["arrow"]);
          EXPECT_GE(contrast(inkIn(shot, c["arrow"], face), face), 3) << "its arrows";
        }
        continue;
      }
      const Colour outside = commonIn(shot, c["outside"]);
      EXPECT_GE(contrast(inkIn(shot, c["box"], outside), outside), 3) << "its edge";
      if (c["kind"] != "mark" || !c["checked"].get<bool>())
        continue;
      const Colour fill =
          pixelAt(shot, int(c["fill"][0].get<double>()), int(c["fill"][1].get<double>()));
      if (alpha == 1) {
        EXPECT_LE(distance(fill, drawn), 10) << "its fill is the theme's";
      }
      const Json& b = c["box"];
      const Json middle = {b[0].get<double>() + b[2].get<double>() / 2 - 4,
                           b[1].get<double>() + b[3].get<double>() / 2 - 4, 8, 8};
      EXPECT_GE(contrast(inkIn(shot, middle, fill), fill), 3) << "its mark";
    }
  };

  struct View {
    const char* name;
    const char* open; // a script; "" for the list as it is
    const char* close;
  };
  const View views[] = {
      {"list", "document.getElementById('cards').scrollTop = 0", ""},
      {"menu", "document.querySelector('[data-id=\"M\"] [data-action=\"menu\"]').click()",
       "window.zindlePage.closeMenu(false)"},
      {"editor",
       "document.getElementById('new-card').click(),"
       " document.getElementById('editor-title').value = '주말 계획',"
       " document.getElementById('editor-value').value = '토요일: 공원 산책\\n일요일: 대청소'",
       "document.getElementById('editor-cancel').click()"},
      {"settings", "document.getElementById('open-settings').click()",
       "document.getElementById('settings-cancel').click()"},
      {"tools", "document.getElementById('tab-tools').click()",
       "document.getElementById('tab-cards').click()"},
      {"calendar-settings",
       "document.getElementById('tab-tools').click(),"
       " document.getElementById('open-settings').click(),"
       " document.getElementById('settings-theme').blur(),"
       " document.getElementById('calendar').scrollIntoView({block: 'start'})",
       "document.getElementById('settings-cancel').click(),"
       " document.getElementById('tab-cards').click()"},
  };
  const char* const themes[] = {"pink", "frost", "mochi", "retro", "mono"};
  const auto eachVariant = [&](const std::function<void(const std::string&, bool)>& shots) {
    for (const char* theme : themes) {
      useTheme(theme);
      for (const bool dark : {false, true}) {
        g_object_set(gtkSettings, "gtk-application-prefer-dark-theme", dark, nullptr);
        ASSERT_TRUE(waitFor(view, std::string("matchMedia('(prefers-color-scheme: dark)')"
                                              ".matches === ") +
                                      (dark ? "true" : "false")));
        shots(std::string("page-") + theme + (dark ? "-dark" : "-light"),
              theme == std::string("mono"));
      }
    }
  };
  eachVariant([&](const std::string& prefix, bool native) {
    if (native) {
      ASSERT_TRUE(spinUntil([&] { return app->nativeCardsController().state().visible; }));
    }
    for (const View& v : views) {
      if (native && v.name == std::string("menu"))
        continue;
      if (*v.open)
        evaluate(view, std::string("(") + v.open + ", true)");
      GdkPixbuf* shot = shoot(prefix + "-" + v.name);
      if (!shot)
        continue;
      if (v.name == std::string("list"))
        checkColours(shot, prefix, native ? "#tab-cards" : "[data-id=\"M\"] .card-title");
      if (v.name == std::string("tools"))
        checkColours(shot, prefix, "#timer-title");
      if (v.name != std::string("list") && v.name != std::string("menu"))
        checkControls(shot, prefix + "-" + v.name);
      g_object_unref(shot);
      if (*v.close)
        evaluate(view, std::string("(") + v.close + ", true)");
    }
  });

  // An empty store.
  cards.deleteCards({"M", "P", "F", "S", "T"}, &key);
  app->panel().publishState(false);
  eachVariant([&](const std::string& prefix, bool) {
    GdkPixbuf* shot = shoot(prefix + "-empty");
    if (shot)
      g_object_unref(shot);
  });
  g_object_set(gtkSettings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

} // namespace
} // namespace zindle::panel_page_test
