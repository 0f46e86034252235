// Notifications on a desktop: the libnotify presenter against python3-dbusmock's
// notification daemon (with actions) in the test's own session, and the controller
// with the real page, the real main loop and the real clock: a two-second timer set
// on the page gives one notification and the page's own alert, a calendar item its
// notification, and a click on the notification brings the hidden panel back.
// Without a notification server the page is told that notifications are off. The
// tests without a server come first: the daemon, once started, stays for the rest.
#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "dbus_mocks.h"
#include "platform/linux/glib_main_queue.h"
#include "platform/linux/glib_scheduler.h"
#include "platform/linux/gtk_panel_window.h"
#include "platform/linux/libnotify_presenter.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/webkit_web_view.h"
#include "support/fake_platform.h"
#include "support/page_script.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace zindle::notifications_test {
namespace {

using test::callSync;
using test::evaluate;
using test::spinUntil;
using test::waitFor;

// Serves both as the bus name the mock owns and as the interface its ActionInvoked signal is
// emitted under.
constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
// The application identifier, which names its icon and desktop entry.
constexpr const char* kIdentifier = "org.example.zindle";
constexpr const char* kNotificationsOff =
    "시스템 알림이 꺼져 있어요. 앱이 실행 중이면 플로팅 버튼으로 알려드려요.";

// The connection is made on the first call and shared by every helper here. The error is
// discarded, so a failed connection shows only as null.
GDBusConnection* sessionBus() {
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus;
}

// The daemon, started on first use and kept for the rest of the run.
test::MockService& daemon() {
  // A function-local static, so the daemon starts at the first call of daemon() and not at program
  // start. A test that needs a session without a server must run before any call of it.
  static test::MockService service(sessionBus(), kNotifications,
                                   {"--template", "notification_daemon", "-p",
                                    R"({"capabilities": "body body-markup actions"})"});
  return service;
}

// One Notify the daemon received.
struct Notify {
  std::string app;
  // Zero asks for a new notification; another value is the daemon's number of the one to replace.
  guint32 replaces = 0;
  std::string icon;
  std::string summary;
  std::string body;
  // Keys and labels in turn, as they come over the bus: one action takes two entries.
  std::vector<std::string> actions;
  // Holds string and boolean hints only; notifyCalls() drops the other types.
  Json hints = Json::object();
};

// Reads back the mock's own log of Notify calls, oldest first, going back to the last
// clearCalls(). A failed call gives an empty list, which looks the same as no notification, so
// callers that wait for one poll this.
std::vector<Notify> notifyCalls() {
  std::vector<Notify> calls;
  GVariant* reply =
      callSync(sessionBus(), kNotifications, kNotificationsPath, "org.freedesktop.DBus.Mock",
               "GetMethodCalls", g_variant_new("(s)", "Notify"));
  if (!reply)
    return calls;
  // The reply is a tuple around one array. Each entry of that array is a timestamp and the call's
  // arguments, which is why child 0 is taken here and child 1 of each entry below.
  GVariant* list = g_variant_get_child_value(reply, 0);
  for (gsize i = 0; i < g_variant_n_children(list); ++i) {
    GVariant* call = g_variant_get_child_value(list, i);
    GVariant* args = g_variant_get_child_value(call, 1);
    // Every argument arrives boxed in a variant and has to be unwrapped before its typed getter
    // works. The caller owns the returned reference, and strings read from it are borrowed, so
    // they are copied into the Notify before the unref.
    auto arg = [&](gsize n) {
      GVariant* boxed = g_variant_get_child_value(args, n);
      GVariant* value = g_variant_get_variant(boxed);
      g_variant_unref(boxed);
      return value;
    };
    Notify notify;
    GVariant* value = arg(0);
    notify.app = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    value = arg(1);
    notify.replaces = g_variant_get_uint32(value);
    g_variant_unref(value);
    value = arg(2);
    notify.icon = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    value = arg(3);
    notify.summary = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    value = arg(4);
    notify.body = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    value = arg(5);
    for (gsize a = 0; a < g_variant_n_children(value); ++a) {
      GVariant* action = g_variant_get_child_value(value, a);
      notify.actions.push_back(g_variant_get_string(action, nullptr));
      g_variant_unref(action);
    }
    g_variant_unref(value);
    value = arg(6);
    GVariantIter iter;
    g_variant_iter_init(&iter, value);
    const char* key = nullptr;
    GVariant* hint = nullptr;
    // The key is borrowed from the dictionary, but g_variant_iter_next hands out a new reference
    // to each hint, so every pass has to release it, whatever its type.
    while (g_variant_iter_next(&iter, "{&sv}", &key, &hint)) {
      if (g_variant_is_of_type(hint, G_VARIANT_TYPE_STRING))
        notify.hints[key] = g_variant_get_string(hint, nullptr);
      else if (g_variant_is_of_type(hint, G_VARIANT_TYPE_BOOLEAN))
        notify.hints[key] = static_cast<bool>(g_variant_get_boolean(hint));
      g_variant_unref(hint);
    }
    g_variant_unref(value);
    g_variant_unref(args);
    g_variant_unref(call);
    calls.push_back(std::move(notify));
  }
  g_variant_unref(list);
  g_variant_unref(reply);
  return calls;
}

// The daemon outlives each test and keeps its log, so a test that counts calls or picks them by
// index has to empty it first. The reply is fetched only to be released.
void clearCalls() {
  if (GVariant* reply = callSync(sessionBus(), kNotifications, kNotificationsPath,
                                 "org.freedesktop.DBus.Mock", "ClearCalls", nullptr))
    g_variant_unref(reply);
}

// Plays the user's click: the mock is asked to emit ActionInvoked with the notification's number
// and the action's key, matching the signature "us".
void invokeAction(guint32 id, const char* action) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
  g_variant_builder_add(&args, "v", g_variant_new_uint32(id));
  g_variant_builder_add(&args, "v", g_variant_new_string(action));
  // The "av" in the format consumes the builder, so it needs no end or clear of its own.
  if (GVariant* reply = callSync(
          sessionBus(), kNotifications, kNotificationsPath, "org.freedesktop.DBus.Mock",
          "EmitSignal", g_variant_new("(sssav)", kNotifications, "ActionInvoked", "us", &args)))
    g_variant_unref(reply);
}

// Turns the presenter's callback into a return value by running the main loop until it has come.
// No answer in time stays nullopt, which equals neither true nor false, so a test comparing the
// result fails instead of taking silence for "no server".
std::optional<bool> serverAnswer(LibnotifyPresenter& presenter) {
  std::optional<bool> answer;
  presenter.checkServer([&](bool available) { answer = available; });
  spinUntil([&] { return answer.has_value(); });
  return answer;
}

// The controller over the fakes, except for the real page, panel, main loop, clock
// and notifications.
class NotificationsTest : public ::testing::Test {
protected:
  // With no display, gtk_init_check returns false and fails the assertion, where gtk_init would
  // end the whole process.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  NotificationsTest() : panels_(nullptr) {
    fakes_.bundle.resources = test::appResources();
    fakes_.soundClips.resources = test::appResources();
    fakes_.launcherWindows.resources = test::appResources();
  }

  // Builds the app from the fakes' platform with six parts exchanged for the fixture's real ones,
  // then waits until the page can be driven. Tests hold the result in a local, so the app is gone
  // before the fixture members it was built from.
  std::unique_ptr<AppDelegate> launch() {
    const Platform p = fakes_.platform();
    auto app = std::make_unique<AppDelegate>(Platform{
        .application = p.application,
        .mainQueue = mainQueue_,
        .scheduler = scheduler_,
        .clock = clock_,
        .defaults = p.defaults,
        .bundle = p.bundle,
        .alerts = p.alerts,
        .folders = p.folders,
        .keychain = p.keychain,
        .fileSystem = p.fileSystem,
        .webViews = views_,
        .panelWindows = panels_,
        .workspace = p.workspace,
        .pasteboard = p.pasteboard,
        .fileDialogs = p.fileDialogs,
        .launcherWindows = p.launcherWindows,
        .screens = p.screens,
        .soundClips = p.soundClips,
        .menus = p.menus,
        .systemEvents = p.systemEvents,
        .notifications = presenter_,
        .makeSerialQueue = p.makeSerialQueue,
        .authenticator = p.authenticator,
        .cardWindowViews = p.cardWindowViews,
        .mediaDecoder = p.mediaDecoder,
        .sheets = p.sheets,
        .http = p.http,
        .appcast = p.appcast,
        .exchangeRatesHttp = p.exchangeRatesHttp,
    });
    // The web view and the window have to exist as soon as this returns: the next check looks at
    // once, without running the main loop.
    app->applicationDidFinishLaunching();
    EXPECT_TRUE(app->panel().state().web && app->panel().state().window) << "the launch failed";
    if (!app->panel().state().web)
      return app;
    GtkWidget* view = widget(*app);
    EXPECT_TRUE(spinUntil([&] {
      return !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view)) &&
             dynamic_cast<WebKitView&>(*app->panel().state().web).frameGuardActive();
    }));
    // A finished load does not by itself show that the page's script has set itself up. The tests
    // click its controls and call zindlePage.change, so they wait for that object.
    EXPECT_TRUE(waitFor(view, "typeof window.zindlePage === 'object'"));
    return app;
  }

  // Needs a panel that already has its web view. The cast is to a reference, so a view of another
  // class throws std::bad_cast.
  static GtkWidget* widget(const AppDelegate& app) {
    return dynamic_cast<WebKitView&>(*app.panel().state().web).widget();
  }

  // Starts a two-second timer with the page's own controls.
  static void startTimer(GtkWidget* view) {
    // The field counts minutes, so 2 / 60, about 0.033, makes two seconds. The trailing true gives
    // the expression a plain value to return.
    evaluate(view, "(document.getElementById('timer-minutes').value = String(2 / 60),"
                   " document.getElementById('timer-start').click(), true)");
  }

  test::FakePlatform fakes_;
  GLibMainQueue mainQueue_;
  GLibScheduler scheduler_;
  SystemClock clock_;
  LibnotifyPresenter presenter_{kIdentifier};
  WebKitViews views_;
  GtkPanelWindows panels_;
};

// Depends on running before the first call of daemon(). GoogleTest runs a suite's tests in the
// order they are defined, so moving this one below the others would let it find a server.
TEST_F(NotificationsTest, WithoutAServerThePageHearsThatNotificationsAreOff) {
  EXPECT_EQ(serverAnswer(presenter_), false);
  auto app = launch();
  GtkWidget* view = widget(*app);
  startTimer(view);
  // Json's dump() quotes and escapes the text, which makes it a valid string literal inside the
  // script.
  EXPECT_TRUE(waitFor(view, "document.getElementById('notice').textContent === " +
                                Json(kNotificationsOff).dump()));
  // The page's alert still comes, from the due check.
  EXPECT_TRUE(waitFor(view, "!document.getElementById('alert').hidden &&"
                            " document.getElementById('alert-text').textContent ==="
                            " '타이머가 완료됐어요'"));
}

TEST_F(NotificationsTest, ThePresenterSpeaksToTheDaemon) {
  ASSERT_TRUE(daemon().ready());
  clearCalls();
  EXPECT_EQ(serverAnswer(presenter_), true);

  std::vector<std::string> clicks;
  presenter_.setClickHandler([&](const std::string& id) { clicks.push_back(id); });
  // The two calls share an identifier and differ in text and sound, so the second exercises
  // replacement and silence together.
  presenter_.show("event-a", "<b>회의</b> & 점심", true);
  presenter_.show("event-a", "회의 (변경)", false);
  auto calls = notifyCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].app, "Zindle");
  EXPECT_EQ(calls[0].summary, "Zindle");
  EXPECT_EQ(calls[0].icon, kIdentifier);
  EXPECT_EQ(calls[0].hints.value("desktop-entry", ""), kIdentifier);
  // The body is read as markup, so a title's own characters must arrive escaped to be shown as
  // typed: <b> becomes &lt;b&gt; and & becomes &amp;.
  EXPECT_EQ(calls[0].body, "&lt;b&gt;회의&lt;/b&gt; &amp; 점심");
  // "default" is the key that the notification specification gives to a click on the notification
  // itself.
  EXPECT_EQ(calls[0].actions, (std::vector<std::string>{"default", "Zindle 열기"}));
  EXPECT_EQ(calls[0].hints.value("sound-name", ""), "message-new-instant");
  EXPECT_FALSE(calls[0].hints.contains("suppress-sound"));
  EXPECT_EQ(calls[0].replaces, 0u);
  // The same identifier replaces the one shown, silently this time.
  EXPECT_NE(calls[1].replaces, 0u);
  EXPECT_EQ(calls[1].body, "회의 (변경)");
  EXPECT_EQ(calls[1].icon, kIdentifier);
  // The two sound hints exclude each other: the audible call carries sound-name alone, the silent
  // one suppress-sound alone.
  EXPECT_EQ(calls[1].hints.value("suppress-sound", false), true);
  EXPECT_FALSE(calls[1].hints.contains("sound-name"));

  // The log holds what was sent, not the number the daemon returned. The second call's replaces
  // value is that number, and a replacement keeps it, so it names the notification now shown.
  invokeAction(calls[1].replaces, "default");
  EXPECT_TRUE(spinUntil([&] { return !clicks.empty(); }));
  EXPECT_EQ(clicks, std::vector<std::string>{"event-a"});
}

TEST_F(NotificationsTest, ATimerAndAnEventFromThePageNotifyAndAClickShowsThePanel) {
  ASSERT_TRUE(daemon().ready());
  clearCalls();
  auto app = launch();
  GtkWidget* view = widget(*app);

  startTimer(view);
  EXPECT_TRUE(waitFor(view, "!document.getElementById('alert').hidden &&"
                            " document.getElementById('alert-text').textContent ==="
                            " '타이머가 완료됐어요'"));
  ASSERT_TRUE(spinUntil([&] { return !notifyCalls().empty(); }));
  // Waiting for the first notification would not reveal a second. The extra 1.5 seconds give a
  // duplicate time to reach the log before the count is checked.
  test::spinFor(std::chrono::milliseconds(1500));
  auto calls = notifyCalls();
  ASSERT_EQ(calls.size(), 1u) << "one notification for the timer";
  EXPECT_EQ(calls[0].summary, "Zindle");
  EXPECT_EQ(calls[0].body, "타이머가 완료됐어요");
  // The start button is back, so the page itself has also finished with the timer.
  EXPECT_EQ(evaluate(view, "document.getElementById('timer-start').hidden"), Json(false));

  // A calendar item two seconds ahead, saved by the page as its form does (the form
  // itself offers whole minutes only).
  evaluate(view,
           "(window.zindlePage.change('savePreferences', {preferences: {calendar: [{id:"
           " 'E1', title: '치과 예약', due: Date.now() + 2000, reminder: 0, fired: false}]}}),"
           " true)");
  // The timer's call is still in the log, so the calendar item brings the count to two and sits at
  // index 1.
  ASSERT_TRUE(spinUntil([&] { return notifyCalls().size() == 2; }));
  calls = notifyCalls();
  EXPECT_EQ(calls[1].body, "치과 예약");
  EXPECT_EQ(calls[1].hints.value("sound-name", ""), "message-new-instant");

  app->panel().hideInfo();
  // The panel must be seen hidden first; otherwise the last check could pass without any click
  // having worked.
  ASSERT_TRUE(spinUntil([&] { return !app->panel().state().window->isVisible(); }));
  // A click on either notification, whatever numbers the daemon gave them.
  for (guint32 id = 1; id <= 8; ++id)
    invokeAction(id, "default");
  EXPECT_TRUE(spinUntil([&] { return app->panel().state().window->isVisible(); }));
}

} // namespace
} // namespace zindle::notifications_test
