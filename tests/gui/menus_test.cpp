// The GTK menus: the main menu's keys on every window of the application, and the
// status item as a StatusNotifierItem with its dbusmenu, read and clicked over the
// session bus, with and without a tray's watcher (dbusmock).
#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "platform/linux/gtk_menus.h"

#include "dbus_mocks.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace zindle::menus_test {
namespace {

using test::spinUntil;

// Calls our own process's exported objects: asynchronously, since they answer on
// this very main loop.
GVariant* callOwn(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                  const char* method, GVariant* parameters) {
  // Lives on this stack frame and is filled in by the callback, which is why the function turns
  // the loop until done is set.
  struct Outcome {
    bool done = false;
    GVariant* reply = nullptr;
  } outcome;
  g_dbus_connection_call(
      bus, name, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        // No error is asked for, so a failed call, or one past the 10000 ms timeout, simply leaves
        // the reply null.
        out->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        out->done = true;
      },
      &outcome);
  spinUntil([&] { return outcome.done; });
  // The caller owns the reply and must unref it; null means the call failed.
  return outcome.reply;
}

// A property of our status item, as a tray reads it.
GVariant* itemProperty(GDBusConnection* bus, const std::string& owner, const char* property) {
  GVariant* reply = callOwn(bus, owner.c_str(), "/org/ayatana/NotificationItem/zindle",
                            "org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", "org.kde.StatusNotifierItem", property));
  if (!reply)
    return nullptr;
  GVariant* boxed = nullptr;
  // Properties.Get wraps its answer as a variant in a tuple. Unpacking takes a reference of its
  // own, so the reply can be released while the value goes to the caller, who must unref it.
  g_variant_get(reply, "(v)", &boxed);
  g_variant_unref(reply);
  return boxed;
}

std::string stringOf(GVariant* value) {
  // Consumes the reference it is given, so it can wrap itemProperty directly. Null and values of
  // another type, object paths included, read as an empty string.
  std::string text = value && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
                         ? g_variant_get_string(value, nullptr)
                         : "";
  if (value)
    g_variant_unref(value);
  return text;
}

// The labels of the dbusmenu's top level, "-" for a separator, with their ids.
std::vector<std::pair<int, std::string>> layout(GDBusConnection* bus, const std::string& owner,
                                                const std::string& menuPath) {
  std::vector<std::pair<int, std::string>> out;
  // Asks for the node with id 0, the root, with depth -1 for the full tree and an empty name list
  // for all properties. The reply is a revision followed by the root node, and each node holds an
  // id, its properties and its children, hence the indexes 1 and 2 below.
  GVariant* reply =
      callOwn(bus, owner.c_str(), menuPath.c_str(), "com.canonical.dbusmenu", "GetLayout",
              g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  if (!reply)
    return out;
  GVariant* root = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    // Children travel as an array of variants, so each one has to be unboxed before its fields can
    // be read.
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* properties = nullptr;
    g_variant_get_child(child, 0, "i", &id);
    properties = g_variant_get_child_value(child, 1);
    // Both strings are borrowed from properties, so the label is copied into the result before
    // properties is released.
    const gchar* label = nullptr;
    const gchar* type = nullptr;
    g_variant_lookup(properties, "label", "&s", &label);
    g_variant_lookup(properties, "type", "&s", &type);
    // A missing "visible" counts as true, as dbusmenu leaves out properties that have their
    // default value.
    const bool visible =
        !g_variant_lookup_value(properties, "visible", nullptr) ||
        g_variant_get_boolean(g_variant_lookup_value(properties, "visible", nullptr));
    // Hidden items are skipped, so a position in the result can differ from the position in the
    // menu. Clicks must use the id stored beside the label.
    if (visible)
      out.emplace_back(id, g_strcmp0(type, "separator") == 0 ? "-" : (label ? label : ""));
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(reply);
  return out;
}

MenuItem menuItem(std::string title, std::string action, std::string key,
                  std::function<void()> run) {
  MenuItem made;
  made.title = std::move(title);
  made.action = std::move(action);
  made.key = std::move(key);
  made.run = std::move(run);
  return made;
}

class MenusTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  MenusTest() {
    // GLib shares one session connection per process, so objects exported here through that shared
    // connection answer under the unique name kept in owner_.
    session_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    owner_ = g_dbus_connection_get_unique_name(session_.get());
  }

  GObjectPtr<GDBusConnection> session_;
  std::string owner_;
};

TEST_F(MenusTest, TheStatusItemIsExportedWithItsMenuAndAClickOpensTheHiddenPanel) {
  GtkMenus menus(nullptr);
  test::FakePlatform fakes;
  // Only the menus are real here; the panel is a fake whose visible flag shows what a click did.
  fakes.menus = &menus;
  fakes.bundle.resources = test::appResources();
  auto app = std::make_unique<AppDelegate>(fakes.platform());
  app->applicationDidFinishLaunching();
  // Hidden first, so that the panel becoming visible later can only come from the click.
  app->panel().hideInfo();
  ASSERT_FALSE(fakes.panel()->visible);

  // The item is exported while the loop turns, so its properties may not answer at first. A failed
  // read gives an empty string and the wait goes on.
  ASSERT_TRUE(
      spinUntil([&] { return !stringOf(itemProperty(session_.get(), owner_, "Status")).empty(); }));
  EXPECT_EQ(stringOf(itemProperty(session_.get(), owner_, "Status")), "Active");
  EXPECT_EQ(stringOf(itemProperty(session_.get(), owner_, "Title")), "Zindle");
  EXPECT_EQ(stringOf(itemProperty(session_.get(), owner_, "IconName")), "zindle-status");
  GVariant* menuPath = itemProperty(session_.get(), owner_, "Menu");
  ASSERT_TRUE(menuPath);
  // Menu is an object path, not a plain string, so stringOf would give back an empty text.
  // g_variant_get_string accepts both types.
  const std::string path = g_variant_get_string(menuPath, nullptr);
  g_variant_unref(menuPath);

  std::vector<std::pair<int, std::string>> items;
  // The menu can arrive after the item itself, so the layout is read again until all nine visible
  // entries, separators included, are there.
  ASSERT_TRUE(spinUntil([&] {
    items = layout(session_.get(), owner_, path);
    return items.size() == 9;
  }));
  std::vector<std::string> titles;
  for (const auto& item : items)
    titles.push_back(item.second);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Zindle 1.0.0 (1)", "업데이트 확인…", "새 버전 자동 확인",
                                      "-", "Zindle 열기", "플로팅 버튼 위치 초기화",
                                      "이전 저장소 가져오기…", "-", "종료"}));

  // Counting from 0, entry 4 is "Zindle 열기", after the version, the two update entries and a
  // separator. The event carries the item's id, its name, an unused value and a timestamp of 0.
  GVariant* reply =
      callOwn(session_.get(), owner_.c_str(), path.c_str(), "com.canonical.dbusmenu", "Event",
              g_variant_new("(isvu)", items[4].first, "clicked", g_variant_new_int32(0), 0u));
  if (reply)
    g_variant_unref(reply);
  // The reply says nothing about the effect, so the test waits for the panel itself.
  EXPECT_TRUE(spinUntil([&] { return fakes.panel()->visible; }));
  // Ends the app while the fakes and the menus it was given still exist.
  app.reset();
}

TEST_F(MenusTest, WithATrayWatcherTheItemRegisters) {
  // Takes the watcher's well-known name on the session bus, standing in for a desktop's tray.
  test::MockService watcher(
      session_.get(), "org.kde.StatusNotifierWatcher",
      {"org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher"});
  ASSERT_TRUE(watcher.ready());
  const char* mock = "org.freedesktop.DBus.Mock";
  const auto callMock = [&](const char* method, GVariant* parameters) {
    if (GVariant* reply = test::callSync(session_.get(), "org.kde.StatusNotifierWatcher",
                                         "/StatusNotifierWatcher", mock, method, parameters))
      g_variant_unref(reply);
  };
  // The mocked method takes one string, returns nothing and has no code to run; the mock still
  // records each call, and that record is what the test reads later.
  callMock("AddMethod", g_variant_new("(sssss)", "org.kde.StatusNotifierWatcher",
                                      "RegisterStatusNotifierItem", "s", "", ""));
  // Tells a client that asks that some tray is there to show the items.
  callMock("AddProperty",
           g_variant_new("(ssv)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered",
                         g_variant_new_boolean(TRUE)));
  callMock("AddProperty", g_variant_new("(ssv)", "org.kde.StatusNotifierWatcher", "ProtocolVersion",
                                        g_variant_new_int32(0)));

  // Created only after the mock has its method and properties, so that the item meets a complete
  // watcher when it looks for one.
  GtkMenus menus(nullptr);
  auto item = menus.makeStatusItem("Zindle", test::appResources() / "icons" / "zindle-status.svg",
                                   Menu{"", {menuItem("Zindle 열기", "showInfo", "", [] {})}});
  // Registration happens as the loop turns, so the mock's record is polled until it holds at least
  // one call. A failed query counts as not yet registered.
  EXPECT_TRUE(spinUntil([&] {
    GVariant* calls =
        test::callSync(session_.get(), "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                       mock, "GetMethodCalls", g_variant_new("(s)", "RegisterStatusNotifierItem"));
    if (!calls)
      return false;
    GVariant* list = g_variant_get_child_value(calls, 0);
    const bool registered = g_variant_n_children(list) > 0;
    g_variant_unref(list);
    g_variant_unref(calls);
    return registered;
  }));
}

TEST_F(MenusTest, TheMainMenusKeysWorkOnEveryWindowOfTheApplication) {
  // Non-unique, so the application does not claim its name on the bus and cannot be handed over to
  // another running instance.
  GtkApplication* application =
      gtk_application_new("com.vormex.zindle.menustest", G_APPLICATION_NON_UNIQUE);
  // Registering emits the startup signal, which GTK requires before windows are added to an
  // application.
  ASSERT_TRUE(g_application_register(G_APPLICATION(application), nullptr, nullptr));
  // One window exists before the main menu is set and another is made after it, because the keys
  // have to reach both.
  GtkWidget* before = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_application(GTK_WINDOW(before), application);

  GtkMenus menus(application);
  int quits = 0;
  int pastes = 0;
  Menu menu;
  MenuItem edit;
  // Has a key but nothing to run, which is the case that must leave Ctrl+C unhandled below.
  edit.submenu.push_back(menuItem("복사", "copy", "c", nullptr));
  edit.submenu.push_back(menuItem("붙여넣기", "pasteIntoApp", "v", [&] { ++pastes; }));
  menu.items.push_back(menuItem("종료", "terminate", "q", [&] { ++quits; }));
  menu.items.push_back(edit);
  menus.setMainMenu(menu);
  GtkWidget* after = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_application(GTK_WINDOW(after), application);

  for (GtkWidget* window : {before, after}) {
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_q, GDK_CONTROL_MASK));
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_v, GDK_CONTROL_MASK));
    // The paste item names only "v", yet Shift+Insert has to trigger it as well.
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_Insert, GDK_SHIFT_MASK));
    // Copy stays with the focused widget.
    EXPECT_FALSE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_c, GDK_CONTROL_MASK));
  }
  EXPECT_EQ(quits, 2);
  // Two windows times two paste keys make 4, while quit has one key and so counts 2.
  EXPECT_EQ(pastes, 4);

  // The standard paste goes to the focused entry of the active window.
  GtkWidget* entry = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(after), entry);
  gtk_widget_show_all(after);
  gtk_window_present(GTK_WINDOW(after));
  gtk_widget_grab_focus(entry);
  int pasted = 0;
  // "paste-clipboard" is the signal GTK's own paste key binding emits, so counting it shows that
  // the entry was asked to paste, whatever the clipboard holds.
  g_signal_connect(entry, "paste-clipboard",
                   G_CALLBACK(+[](GtkEntry*, gpointer count) { ++*static_cast<int*>(count); }),
                   &pasted);
  // Whether a window becomes active is up to the display's window manager. Where that does not
  // happen within two seconds, the paste check is skipped and the test does not fail.
  if (spinUntil([&] { return gtk_window_is_active(GTK_WINDOW(after)); }, std::chrono::seconds(2))) {
    menus.pasteInFocusedWidget();
    EXPECT_EQ(pasted, 1);
  }
  // GTK keeps its own reference to toplevel windows, so they have to be destroyed explicitly; the
  // entry goes with its window.
  gtk_widget_destroy(before);
  gtk_widget_destroy(after);
  g_object_unref(application);
}

} // namespace
} // namespace zindle::menus_test
