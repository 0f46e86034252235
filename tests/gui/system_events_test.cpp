// The D-Bus system events against python3-dbusmock: logind on a private bus that
// stands in for the system bus, and both screen savers on the session bus.
#include "platform/linux/dbus_system_events.h"

#include "app/app_delegate.h"
#include "protection/protected_key.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "support/fake_platform.h"

#include "dbus_mocks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>

namespace zindle::system_events_test {
namespace {

using test::callSync;
using test::MockService;
using test::spinUntil;

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kMock = "org.freedesktop.DBus.Mock";
constexpr const char* kSessionPath = "/org/freedesktop/login1/session/c1";

// The stand-in system bus, for the whole run: the process's system bus connection is
// made once.
test::PrivateBus& systemBus() {
  static test::PrivateBus bus;
  return bus;
}

// Counts the reports; while told of sleep it asks logind which inhibitors it holds.
struct Recorder : SystemEventsDelegate {
  void systemWillSleep() override {
    ++counts["sleep"];
    inhibitorsDuringSleep = inhibitors();
  }
  void systemDidWake() override { ++counts["wake"]; }
  void screenLocked() override { ++counts["lock"]; }
  void screenUnlocked() override { ++counts["unlock"]; }
  void sessionResignedActive() override { ++counts["resign"]; }
  void sessionBecameActive() override { ++counts["active"]; }

  int inhibitors() const {
    GVariant* reply = callSync(systemBus().connection(), kLogin, kLoginPath,
                               "org.freedesktop.login1.Manager", "ListInhibitors", nullptr);
    if (!reply)
      return -1;
    GVariant* list = g_variant_get_child_value(reply, 0);
    const int n = static_cast<int>(g_variant_n_children(list));
    g_variant_unref(list);
    g_variant_unref(reply);
    return n;
  }

  std::map<std::string, int> counts;
  int inhibitorsDuringSleep = -1;
};

void emit(GDBusConnection* bus, const char* name, const char* path, const char* interface,
          const char* signal, bool value) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
  g_variant_builder_add(&args, "v", g_variant_new_boolean(value));
  GVariant* reply = callSync(bus, name, path, kMock, "EmitSignal",
                             g_variant_new("(sssav)", interface, signal, "b", &args));
  if (reply)
    g_variant_unref(reply);
}

void call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
          const char* method, GVariant* parameters = nullptr) {
  if (GVariant* reply = callSync(bus, name, path, interface, method, parameters))
    g_variant_unref(reply);
}

// Every message sent to either bus so far has been answered and its signals heard.
void settle(GDBusConnection* session) {
  call(systemBus().connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
       "org.freedesktop.DBus", "GetId");
  call(session, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId");
  test::spinFor(std::chrono::milliseconds(100));
}

// Runs first: the system bus is missing, then present without logind.
TEST(DBusSystemEvents, MissingBusesAndServicesReportNothingAndFailNothing) {
  GObjectPtr<GDBusConnection> session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  ASSERT_TRUE(session);
  for (const std::string& address :
       {std::string("unix:path=/nonexistent/zindle-system-bus"), systemBus().address()}) {
    SCOPED_TRACE(address);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    DBusSystemEvents events;
    Recorder recorder;
    events.start(recorder);
    settle(session.get());
    EXPECT_TRUE(recorder.counts.empty());
    EXPECT_FALSE(events.holdsInhibitor());
    EXPECT_FALSE(events.sessionActive());
    EXPECT_FALSE(events.sessionLocked());
  }
}

TEST(DBusSystemEvents, EachSignalReachesTheDelegateOnceAndSleepWaitsForIt) {
  ASSERT_FALSE(systemBus().address().empty());
  setenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus().address().c_str(), 1);
  GDBusConnection* system = systemBus().connection();
  GObjectPtr<GDBusConnection> sessionBus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  GDBusConnection* session = sessionBus.get();

  MockService logind(system, kLogin, {"--template", "logind"}, systemBus().address());
  ASSERT_TRUE(logind.ready());
  call(system, kLogin, kLoginPath, kMock, "AddSession",
       g_variant_new("(ssusb)", "c1", "seat0", static_cast<guint32>(getuid()), "zindle", TRUE));
  setenv("XDG_SESSION_ID", "c1", 1);
  MockService gnome(session, "org.gnome.ScreenSaver", {"--template", "gnome_screensaver"});
  ASSERT_TRUE(gnome.ready());
  MockService freedesktop(session, "org.freedesktop.ScreenSaver",
                          {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                           "org.freedesktop.ScreenSaver"});
  ASSERT_TRUE(freedesktop.ready());

  DBusSystemEvents events;
  Recorder recorder;
  events.start(recorder);
  ASSERT_TRUE(spinUntil(
      [&] { return events.holdsInhibitor() && events.sessionActive() && events.sessionLocked(); }));
  EXPECT_EQ(events.sessionActive(), true);
  EXPECT_EQ(events.sessionLocked(), false);
  EXPECT_EQ(recorder.inhibitors(), 1);

  // Sleep waits for the handler, then the inhibitor goes; a wake takes a new one.
  emit(system, kLogin, kLoginPath, "org.freedesktop.login1.Manager", "PrepareForSleep", true);
  ASSERT_TRUE(spinUntil([&] { return recorder.counts["sleep"] == 1; }));
  EXPECT_EQ(recorder.inhibitorsDuringSleep, 1);
  EXPECT_FALSE(events.holdsInhibitor());
  ASSERT_TRUE(spinUntil([&] { return recorder.inhibitors() == 0; }));
  emit(system, kLogin, kLoginPath, "org.freedesktop.login1.Manager", "PrepareForSleep", false);
  ASSERT_TRUE(spinUntil([&] { return recorder.counts["wake"] == 1; }));
  ASSERT_TRUE(spinUntil([&] { return events.holdsInhibitor() && recorder.inhibitors() == 1; }));

  const char* session1 = "org.freedesktop.login1.Session";
  call(system, kLogin, kSessionPath, session1, "Lock");
  ASSERT_TRUE(spinUntil([&] { return recorder.counts["lock"] == 1; }));
  call(system, kLogin, kSessionPath, session1, "Unlock");
  ASSERT_TRUE(spinUntil([&] { return recorder.counts["unlock"] == 1; }));
  call(system, kLogin, kSessionPath, session1, "SetLockedHint", g_variant_new("(b)", TRUE));
  ASSERT_TRUE(spinUntil([&] { return recorder.counts["lock"] == 2; }));
  EXPECT_EQ(events.sessionLocked(), true);
  call(system, kLogin, kSessionPath, session1, "SetLockedHint", g_variant_new("(b)", FALSE));
  ASSERT_TRUE(spinUntil([&] { return recorder.counts["unlock"] == 2; }));

  const auto setActive = [&](bool active) {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "Active", g_variant_new_boolean(active));
    call(system, kLogin, kSessionPath, kMock, "UpdateProperties",
         g_variant_new("(sa{sv})", session1, &changed));
  };
  setActive(false);
  ASSERT_TRUE(spinUntil([&] { return recorder.counts["resign"] == 1; }));
  EXPECT_EQ(events.sessionActive(), false);
  setActive(true);
  ASSERT_TRUE(spinUntil([&] { return recorder.counts["active"] == 1; }));

  call(session, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver",
       "SetActive", g_variant_new("(b)", TRUE));
  ASSERT_TRUE(spinUntil([&] { return recorder.counts["lock"] == 3; }));
  {
    // Started while the screen saver is on, the session reads as locked at once.
    DBusSystemEvents late;
    Recorder quiet;
    late.start(quiet);
    EXPECT_TRUE(
        spinUntil([&] { return late.sessionLocked() == true && late.sessionActive() == true; }));
  }
  emit(session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
       "org.freedesktop.ScreenSaver", "ActiveChanged", true);
  ASSERT_TRUE(spinUntil([&] { return recorder.counts["lock"] == 4; }));
  emit(session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
       "org.freedesktop.ScreenSaver", "ActiveChanged", false);
  ASSERT_TRUE(spinUntil([&] { return recorder.counts["unlock"] == 3; }));

  settle(session);
  const std::map<std::string, int> expected = {{"sleep", 1},  {"wake", 1},   {"lock", 4},
                                               {"unlock", 3}, {"resign", 1}, {"active", 1}};
  EXPECT_EQ(recorder.counts, expected) << "each signal once";

  // Stopped, nothing more is heard and the inhibitor goes.
  events.stop();
  call(system, kLogin, kSessionPath, session1, "Lock");
  settle(session);
  EXPECT_EQ(recorder.counts["lock"], 4);
  EXPECT_TRUE(spinUntil([&] { return recorder.inhibitors() == 0; }));
}

// The controller over the real events: every signal that locks cancels a pending
// request with the system's text, and a wake ends the leases whose time ran out.
TEST(DBusSystemEvents, EachLockingSignalLocksProtectedContentAndAWakeExpiresLeases) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus().address().c_str(), 1);
  GDBusConnection* system = systemBus().connection();
  GObjectPtr<GDBusConnection> sessionBus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  GDBusConnection* session = sessionBus.get();
  MockService logind(system, kLogin, {"--template", "logind"}, systemBus().address());
  ASSERT_TRUE(logind.ready());
  call(system, kLogin, kLoginPath, kMock, "AddSession",
       g_variant_new("(ssusb)", "c2", "seat0", static_cast<guint32>(getuid()), "zindle", TRUE));
  setenv("XDG_SESSION_ID", "c2", 1);
  const char* sessionPath = "/org/freedesktop/login1/session/c2";
  MockService gnome(session, "org.gnome.ScreenSaver", {"--template", "gnome_screensaver"});
  ASSERT_TRUE(gnome.ready());
  MockService freedesktop(session, "org.freedesktop.ScreenSaver",
                          {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                           "org.freedesktop.ScreenSaver"});
  ASSERT_TRUE(freedesktop.ready());

  test::FakePlatform fakes;
  DBusSystemEvents events;
  fakes.systemEventsOverride = &events;
  const SecretBytes key(std::vector<std::uint8_t>(32, 0x42));
  fakes.keychain.put(kProtectionKeyService, kProtectionKeyAccount, key.span());
  AppDelegate app(fakes.platform());
  app.applicationDidFinishLaunching();
  ASSERT_TRUE(spinUntil([&] { return events.sessionActive().has_value(); }));
  const auto pump = [&](auto done) {
    return spinUntil([&] {
      fakes.mainQueue.runAll();
      return done();
    });
  };

  // A lease past its time, whose expiry timer has not fired: the wake ends it.
  const auto lease = app.readAccess().readSessions().grant("A", "r", key.clone());
  fakes.clock.advance(Duration(ProtectedReadSessions::kLifetime));
  emit(system, kLogin, kLoginPath, "org.freedesktop.login1.Manager", "PrepareForSleep", false);
  EXPECT_TRUE(pump([&] { return app.readAccess().readSessions().size() == 0; }));
  EXPECT_EQ(lease.key.get(), nullptr);

  const char* session1 = "org.freedesktop.login1.Session";
  const auto setActive = [&](bool active) {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "Active", g_variant_new_boolean(active));
    call(system, kLogin, sessionPath, kMock, "UpdateProperties",
         g_variant_new("(sa{sv})", session1, &changed));
  };
  const std::vector<std::pair<std::string, std::function<void()>>> signals = {
      {"sleep",
       [&] {
         emit(system, kLogin, kLoginPath, "org.freedesktop.login1.Manager", "PrepareForSleep",
              true);
       }},
      {"session lock", [&] { call(system, kLogin, sessionPath, session1, "Lock"); }},
      {"locked hint",
       [&] {
         call(system, kLogin, sessionPath, session1, "SetLockedHint", g_variant_new("(b)", TRUE));
       }},
      {"session switched away", [&] { setActive(false); }},
      {"GNOME screen saver",
       [&] {
         call(session, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver",
              "SetActive", g_variant_new("(b)", TRUE));
       }},
      {"freedesktop screen saver",
       [&] {
         emit(session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
              "org.freedesktop.ScreenSaver", "ActiveChanged", true);
       }},
  };
  for (const auto& [name, send] : signals) {
    SCOPED_TRACE(name);
    std::optional<std::string> heard;
    app.protection().withProtectedKey("보호 카드를 엽니다.", [&](KeyResult result) {
      if (const auto* failure = std::get_if<Failure>(&result))
        heard = failure->description();
    });
    ASSERT_TRUE(app.protection().authenticating());
    send();
    EXPECT_TRUE(pump([&] { return heard.has_value(); }));
    EXPECT_EQ(heard,
              ProtectionController::lockMessage(ProtectionController::ProtectedLockReason::system));
  }
  events.stop();
}

} // namespace
} // namespace zindle::system_events_test
