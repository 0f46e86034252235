// The bridge in a real WebKitGTK view showing the front end fixture: only the top
// frame of the page reaches the controller, the bootstrap and page events arrive as
// sent, navigation stays inside the resources, and a reply that is never given
// still settles the page's promise.
#include "app/app_delegate.h"
#include "bridge/message_bridge.h"
#include "bridge/page_location.h"
#include "bridge/panel_controller.h"
#include "platform/linux/webkit_web_view.h"
#include "support/fake_platform.h"
#include "support/gui_loop.h"
#include "support/page_script.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace zindle::web_bridge_test {
namespace {

using namespace std::chrono_literals;
using test::spinFor;
using test::spinUntil;

const std::string kUnsupported = "지원하지 않는 요청";

class WebBridgeTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  // Shows `view` in a window of its own and loads the fixture page into it.
  void show(WebKitView& view) {
    window_ = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window_), 462, 662);
    gtk_container_add(GTK_CONTAINER(window_), view.widget());
    gtk_widget_show_all(window_);
    view.loadUri(test::fixturePageUrl());
    ASSERT_TRUE(spinUntil([&] { return !webkit_web_view_is_loading(web(view)); }));
  }
  void TearDown() override {
    if (window_)
      gtk_widget_destroy(window_);
  }

  static WebKitWebView* web(WebKitView& view) { return WEBKIT_WEB_VIEW(view.widget()); }

  static std::optional<Json> evaluate(WebKitView& view, const std::string& expression) {
    return test::evaluate(view.widget(), expression);
  }

  // Waits until the page holds an answer under `key` and returns it.
  static Json answer(WebKitView& view, const std::string& key) {
    std::optional<Json> value;
    spinUntil([&] {
      value = evaluate(view, "window.fixture.answers['" + key + "'] || null");
      return value && !value->is_null();
    });
    return value.value_or(Json());
  }

  GtkWidget* window_ = nullptr;
};

struct LaunchedApp {
  LaunchedApp() {
    fakes.webViews = &views;
    app = std::make_unique<AppDelegate>(fakes.platform());
    app->applicationDidFinishLaunching();
  }
  WebKitView& view() const { return *dynamic_cast<WebKitView*>(app->panel().web()); }

  test::FakePlatform fakes;
  WebKitViews views{{kBridgeRefusal, kControllerGoneText}};
  std::unique_ptr<AppDelegate> app;
};

TEST_F(WebBridgeTest, OnlyTheTopFrameOfThePageReachesTheBridge) {
  LaunchedApp launched;
  ASSERT_TRUE(launched.app->panel().state().web);
  WebKitView& view = launched.view();
  show(view);
  EXPECT_TRUE(spinUntil([&] { return view.frameGuardActive(); }));

  // The embedded frame tries four ways; each ends in the guard's refusal or an
  // exception, and none reaches the dispatcher.
  std::optional<Json> frame;
  ASSERT_TRUE(spinUntil([&] {
    frame = evaluate(view, "window.fixture.frameAnswers");
    return frame && frame->size() == 4;
  })) << (frame ? frame->dump() : "no page");
  for (const Json& attempt : *frame) {
    EXPECT_FALSE(attempt.contains("result")) << attempt;
    if (attempt["way"] == "handler" || attempt["way"] == "replace")
      EXPECT_EQ(attempt["error"], kBridgeRefusal) << attempt;
    else
      EXPECT_TRUE(attempt.contains("thrown") || attempt["error"] == kBridgeRefusal) << attempt;
  }

  // The top frame is heard: an unknown command reaches the dispatcher, a guarded one
  // with the page's epoch passes the epoch test, one with another epoch does not.
  evaluate(view, "(fixture.ask('unknown', 'noSuchCommand'), true)");
  EXPECT_EQ(answer(view, "unknown"), (Json{{"error", kUnsupported}}));
  evaluate(view, "(fixture.ask('current', 'saveCard', {}), true)");
  EXPECT_EQ(answer(view, "current"),
            (Json{{"error", "보호 카드는 이 컴퓨터 창에서 편집해주세요."}}));
  evaluate(view, "(fixture.post('stale', {method: 'saveCard', epoch: 'old'}), true)");
  EXPECT_EQ(answer(view, "stale"), (Json{{"error", kStaleEpochRefusal}}));
  evaluate(view, "(fixture.post('string', 'saveCard'), true)");
  EXPECT_EQ(answer(view, "string"), (Json{{"error", kBridgeRefusal}}));
}

// The guard's stand-in outlives garbage collections: WebKit drops the frame's
// `window.webkit` object in one and makes a fresh one, and the frame must meet the
// same refusal from it. A weak reference to that object tells when a collection took
// it; the page makes garbage until one has.
TEST_F(WebBridgeTest, TheFrameGuardRefusesAlikeAfterCollections) {
  LaunchedApp launched;
  WebKitView& view = launched.view();
  show(view);
  ASSERT_TRUE(spinUntil([&] { return view.frameGuardActive(); }));
  evaluate(view, R"((() => {
    const frame = document.createElement('iframe');
    document.body.appendChild(frame);
    const guard = window.__guard = { rounds: [], done: false };
    const post = () => {
      try {
        return frame.contentWindow.webkit.messageHandlers.quovin
            .postMessage({ method: 'appInfo', payload: {} })
            .then((r) => ({ result: r === undefined ? null : r }), (e) => ({ error: e.message }));
      } catch (e) {
        return Promise.resolve({ thrown: String(e) });
      }
    };
    const collect = async () => {
      const taken = new WeakRef(frame.contentWindow.webkit);
      for (let turn = 0; turn < 2000 && taken.deref(); turn++) {
        for (let i = 0; i < 16; i++) new ArrayBuffer(1 << 20);
        await new Promise((next) => setTimeout(next, 0));
      }
      return taken.deref() === undefined;
    };
    (async () => {
      guard.rounds.push(await post());
      for (let round = 0; round < 3; round++) {
        // A conservative scan may keep the wrapper alive through one collection
        // attempt; another one with a fresh stack frees it.
        let collected = false;
        for (let attempt = 0; attempt < 4 && !collected; attempt++)
          collected = await collect();
        guard.rounds.push({ collected, ...(await post()) });
      }
      guard.done = true;
    })();
    return true;
  })())");
  std::optional<Json> rounds;
  ASSERT_TRUE(spinUntil(
      [&] {
        rounds = evaluate(view, "window.__guard.done ? window.__guard.rounds : null");
        return rounds && !rounds->is_null();
      },
      120s));
  ASSERT_EQ(rounds->size(), 4u);
  EXPECT_EQ((*rounds)[0], (Json{{"error", kBridgeRefusal}}));
  for (std::size_t i = 1; i < rounds->size(); ++i)
    EXPECT_EQ((*rounds)[i], (Json{{"collected", true}, {"error", kBridgeRefusal}})) << i;
}

TEST_F(WebBridgeTest, ThePageStartsFromTheBootstrapAndHearsItsEvents) {
  LaunchedApp launched;
  CardStore& cards = *launched.app->store().cards;
  cards.upsertUnprotected({{"id", "A"},
                           {"type", "text"},
                           {"title", "한글 제목 😀 👩‍👩‍👧"},
                           {"value", "본문"}});
  launched.app->panel().publishState(false); // the bootstrap for the next load
  WebKitView& view = launched.view();
  show(view);

  const auto bootstrap = evaluate(view, "window.fixture.bootstrap");
  ASSERT_TRUE(bootstrap);
  EXPECT_EQ((*bootstrap)["state"], cards.sanitizedState());
  EXPECT_EQ((*bootstrap)["epoch"], launched.app->panel().state().stateEpoch);
  EXPECT_EQ((*bootstrap)["nativeCards"], true);

  launched.app->panel().plainEvent("quovin-resume");
  launched.app->panel().publishState(false);
  bool completed = false;
  launched.app->panel().jsEvent("quovin-native-alert", "타이머가 완료됐어요",
                                [&] { completed = true; });
  ASSERT_TRUE(spinUntil([&] { return completed; }));
  const auto events = evaluate(view, "window.fixture.events");
  ASSERT_TRUE(events);
  EXPECT_EQ(*events, (Json::array({
                         {{"name", "quovin-resume"}, {"detail", nullptr}},
                         {{"name", "quovin-state"}, {"detail", cards.sanitizedState()}},
                         {{"name", "quovin-native-alert"}, {"detail", "타이머가 완료됐어요"}},
                     })));
}

TEST_F(WebBridgeTest, NavigationStaysInsideTheResources) {
  LaunchedApp launched;
  WebKitView& view = launched.view();
  show(view);
  const std::string page = webkit_web_view_get_uri(web(view));

  // A clicked web link goes to the browser; a script navigation, another file and a
  // new window go nowhere.
  evaluate(view, "(() => { const a = document.createElement('a'); a.href = "
                 "'https://example.com/clicked'; document.body.appendChild(a); a.click(); "
                 "return true; })()");
  ASSERT_TRUE(spinUntil([&] { return !launched.fakes.workspace.opened.empty(); }));
  evaluate(view, "(window.open('https://example.com/opened'), true)");
  evaluate(view, "(location.href = 'file:///etc/hostname', true)");
  spinFor(500ms);
  evaluate(view, "(location.href = 'https://example.com/scripted', true)");
  spinFor(500ms);

  EXPECT_EQ(launched.fakes.workspace.opened,
            std::vector<std::string>{"https://example.com/clicked"});
  EXPECT_EQ(webkit_web_view_get_uri(web(view)), page);
  EXPECT_TRUE(evaluate(view, "window.fixture.epoch")) << "the page is still the fixture";
}

// The web processes this process started and that still run.
std::set<pid_t> webProcesses() {
  std::set<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::string line;
    std::getline(std::ifstream(entry.path() / "stat"), line);
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 > line.size())
      continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid() && state != 'Z' &&
        line.substr(open + 1, close - open - 1).starts_with("WebKitWebProces"))
      found.insert(std::stoi(name));
  }
  return found;
}

// Kills the one web process started since `before` as the system kills one, once it
// has loaded the frame guard: WebKit takes a process that ends before it told its id
// for a fault of its own, and aborts. Whether `view` was still loading its page then.
bool killedWhileLoading(const std::set<pid_t>& before, GtkWidget* view) {
  pid_t killed = 0;
  bool loading = false;
  const bool done = spinUntil([&] {
    for (const pid_t pid : webProcesses()) {
      if (before.count(pid))
        continue;
      std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
      std::string line;
      while (!killed && std::getline(maps, line))
        if (line.find("zindle_frame_guard") != std::string::npos) {
          loading = webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view));
          kill(pid, SIGKILL);
          killed = pid;
        }
    }
    return killed != 0;
  });
  return done && spinUntil([&] { return !webProcesses().count(killed); }) && loading;
}

// A web process that dies while the engine prepared ahead still loads its blank page
// (a driver, memory pressure at login), before the panel's view takes the engine
// (while the store is read) or after: its loss is the page's. The page is loaded
// again, counted against the reload limit, and the application still quits.
TEST_F(WebBridgeTest, AWebProcessKilledWhileTheBlankPageLoadsIsThePagesLoss) {
  for (const bool beforeTheView : {true, false}) {
    SCOPED_TRACE(beforeTheView ? "before the view took the engine" : "after");
    test::FakePlatform fakes;
    WebKitViews views{{kBridgeRefusal, kControllerGoneText}};
    fakes.webViews = &views;
    const std::set<pid_t> running = webProcesses();
    auto app = std::make_unique<AppDelegate>(fakes.platform());
    if (beforeTheView) {
      views.prepare(expectedPagePath(test::fixtureResources()));
      ASSERT_TRUE(killedWhileLoading(running, views.preparedEngine()->view));
      app->applicationDidFinishLaunching();
      ASSERT_FALSE(views.preparedEngine()) << "the launch took the engine prepared already";
    } else {
      app->applicationDidFinishLaunching();
      ASSERT_TRUE(
          killedWhileLoading(running, dynamic_cast<WebKitView&>(*app->panel().web()).widget()));
    }
    WebKitView& view = dynamic_cast<WebKitView&>(*app->panel().web());
    window_ = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window_), 462, 662);
    gtk_container_add(GTK_CONTAINER(window_), view.widget());
    gtk_widget_show_all(window_);

    EXPECT_TRUE(spinUntil([&] { return evaluate(view, "window.fixture.epoch").has_value(); }))
        << "the page was never loaded again";
    EXPECT_EQ(app->panel().state().pageReloads.size(), 1u);
    EXPECT_FALSE(app->panel().state().pageGone);

    evaluate(view, "(window.quovinPrepareToQuit = () => false, true)");
    app->applicationShouldTerminate();
    EXPECT_TRUE(spinUntil([&] {
      fakes.mainQueue.runAll();
      fakes.serialQueues.front()->runAll();
      fakes.mainQueue.runAll();
      return !fakes.application.terminateReplies.empty();
    }));
    EXPECT_EQ(fakes.application.terminateReplies, std::vector<bool>{true});
    gtk_widget_destroy(window_);
    window_ = nullptr;
    app.reset();
  }
}

// Keeps every reply handler it is given, to answer or drop later.
struct HoldingDelegate : WebViewDelegate {
  void userContentController(const ScriptMessage&, ScriptReplyHandler replyHandler) override {
    held.push_back(std::move(replyHandler));
  }
  NavigationPolicy decidePolicyForNavigation(const NavigationAction&) override {
    return NavigationPolicy::allow;
  }
  void createWebView(const NavigationAction&) override {}
  void webProcessTerminated() override {}

  std::vector<ScriptReplyHandler> held;
};

TEST_F(WebBridgeTest, AReplyNeverGivenStillSettlesThePromiseAndResultsArriveWhole) {
  test::FakePlatform fakes;
  WebKitViews views{{kBridgeRefusal, kControllerGoneText}};
  HoldingDelegate delegate;
  auto view = views.makeWebView(delegate, expectedPagePath(test::fixtureResources()));
  auto& webkit = *dynamic_cast<WebKitView*>(view.get());
  show(webkit);

  evaluate(webkit, "(fixture.ask('answered', 'x'), fixture.ask('dropped', 'y'), true)");
  ASSERT_TRUE(spinUntil([&] { return delegate.held.size() == 2; }));
  const Json result = {{"title", "한글 😀"}, {"list", {1, 2.5, true, nullptr}}};
  delegate.held[0](result, std::nullopt);
  delegate.held[0](std::nullopt, "twice"); // a second answer goes nowhere
  delegate.held.erase(delegate.held.begin() + 1);
  EXPECT_EQ(answer(webkit, "answered"), (Json{{"result", result}}));
  EXPECT_EQ(answer(webkit, "dropped"), (Json{{"error", kControllerGoneText}}));

  // A handler that outlives its view answers into nothing, and does not crash.
  evaluate(webkit, "(fixture.ask('orphan', 'z'), true)");
  ASSERT_TRUE(spinUntil([&] { return delegate.held.size() == 2; }));
  gtk_widget_destroy(window_);
  window_ = nullptr;
  view.reset();
  delegate.held.back()(Json(true), std::nullopt);
  delegate.held.clear();
  spinFor(200ms);
}

// An engine prepared ahead of its view starts its web process on a blank page, whose
// extension reports the guard before any view exists: the view made later for the
// same page must still count that report, hear the page, and tell the page's load
// but not the blank one's.
TEST_F(WebBridgeTest, AnEnginePreparedAheadGuardsAndHearsThePageItIsMadeFor) {
  WebKitViews views{{kBridgeRefusal, kControllerGoneText}};
  const auto page = expectedPagePath(test::fixtureResources());
  views.prepare(page);
  const WebKitView::Engine* engine = views.preparedEngine();
  ASSERT_TRUE(engine);
  ASSERT_TRUE(spinUntil([&] {
    return engine->extension->guardActive && !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(engine->view));
  }));

  struct CountingDelegate : HoldingDelegate {
    void webViewDidFinishLoad() override { ++finished; }
    int finished = 0;
  } delegate;
  auto view = views.makeWebView(delegate, page);
  EXPECT_FALSE(views.preparedEngine()) << "the view took the engine";
  auto& webkit = *dynamic_cast<WebKitView*>(view.get());
  EXPECT_TRUE(webkit.frameGuardActive());
  show(webkit);
  EXPECT_EQ(delegate.finished, 1);
  evaluate(webkit, "(fixture.ask('heard', 'x'), true)");
  ASSERT_TRUE(spinUntil([&] { return delegate.held.size() == 1; }));
  delegate.held[0](Json("yes"), std::nullopt);
  EXPECT_EQ(answer(webkit, "heard"), (Json{{"result", "yes"}}));

  // An engine prepared for another page is not used for this one: its extension was
  // told the other page.
  views.prepare(std::filesystem::path("/nonexistent/page.html"));
  HoldingDelegate other;
  auto fresh = views.makeWebView(other, page);
  EXPECT_FALSE(views.preparedEngine());
  EXPECT_FALSE(dynamic_cast<WebKitView*>(fresh.get())->frameGuardActive());
}

} // namespace
} // namespace zindle::web_bridge_test
