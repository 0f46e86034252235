// Zindle as running programs in desktop sessions: one process per storage folder,
// even across two sessions that share one home folder, a quit signal that ends a
// keychain prompt nobody answers, and two starts of a just-installed update. The
// second Zindle of the first test is the real program in a session of its own; the
// first is the controller in this process, over this session's keyring and XDG
// folders, so that it can save through its page.
#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "platform/linux/gtk_panel_window.h"
#include "platform/linux/secret_keychain.h"
#include "platform/linux/webkit_web_view.h"
#include "support/fake_platform.h"
#include "support/gui_loop.h"
#include "support/page_script.h"
#include "support/processes.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsecret/secret.h>
#include <webkit2/webkit2.h>

// Xlib's macros (None, Bool, ...) must come after the test framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace zindle::zindle_process_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::spawn;
using test::spinUntil;

constexpr const char* kProgram = ZINDLE_APP;
constexpr const char* kWithSession = ZINDLE_WITH_SESSION;
constexpr const char* kInstallLayout = ZINDLE_INSTALL_LAYOUT;
constexpr const char* kBuildDir = ZINDLE_BUILD_DIR;

std::optional<std::string> slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool exitedWith(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// Asks a Zindle of ours to quit until it does; its exit status.
std::optional<int> quit(pid_t program) {
  for (int ask = 0; ask < 10; ++ask) {
    kill(program, SIGTERM);
    if (auto status = test::waitForChild(program, 3s))
      return status;
  }
  kill(program, SIGKILL);
  return test::waitForChild(program, 10s);
}

// What a process shows on the display: nothing yet, an alert, or another window.
enum class Shown { nothing, alert, window };

Shown shownBy(pid_t pid) {
  // Windows of other programs come and go while they are looked at.
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdkDisplay);
  struct Untrap {
    GdkDisplay* display;
    ~Untrap() { gdk_x11_display_error_trap_pop_ignored(display); }
  } untrap{gdkDisplay};
  Display* display = gdk_x11_get_default_xdisplay();
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  const Atom typeAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom dialogAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return Shown::nothing;
  Shown shown = Shown::nothing;
  for (unsigned i = 0; i < count && shown == Shown::nothing; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) ||
        attributes.map_state != IsViewable)
      continue;
    const auto property = [&](Atom name, Atom type) {
      Atom actual = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      std::vector<unsigned long> values;
      if (XGetWindowProperty(display, children[i], name, 0, 32, False, type, &actual, &format,
                             &items, &after, &data) == Success &&
          data && format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + items);
      }
      if (data)
        XFree(data);
      return values;
    };
    const auto owner = property(pidAtom, XA_CARDINAL);
    if (owner.empty() || owner[0] != static_cast<unsigned long>(pid))
      continue;
    const auto types = property(typeAtom, XA_ATOM);
    shown = std::count(types.begin(), types.end(), dialogAtom) ? Shown::alert : Shown::window;
  }
  if (children)
    XFree(children);
  return shown;
}

// Zindle started in a session of its own (its own bus and keyring daemon) over this
// session's home folder.
struct OtherSession {
  OtherSession()
      : session(spawn({kWithSession, kProgram}, {{"ZINDLE_SESSION_HOME", std::getenv("HOME")},
                                                 {"ZINDLE_SESSION_INNER", std::nullopt}})) {}

  // Waits until its Zindle shows something; what that is.
  Shown waitUntilShown() {
    Shown shown = Shown::nothing;
    spinUntil(
        [&] {
          const auto found = test::descendantsRunning(session, fs::path(kProgram).filename());
          program = found.empty() ? -1 : *found.begin();
          shown = program > 0 ? shownBy(program) : Shown::nothing;
          return shown != Shown::nothing;
        },
        60s);
    return shown;
  }

  // Asks its Zindle to quit; the exit status it ends with. A quit is refused while
  // its page is not there yet to say that nothing is unsaved, so it is asked again.
  std::optional<int> quit() {
    for (int ask = 0; ask < 10; ++ask) {
      if (program > 0)
        kill(program, SIGTERM);
      if (auto status = test::waitForChild(session, 3s))
        return status;
    }
    return std::nullopt;
  }

  pid_t session;
  pid_t program = -1;
};

class ZindleProcessTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

TEST_F(ZindleProcessTest, OneProcessPerStorageFolderAcrossSessionsSharingAHome) {
  test::FakePlatform fakes;
  WebKitViews views;
  GtkPanelWindows panels(nullptr);
  fakes.folders.data = std::getenv("XDG_DATA_HOME");
  fakes.bundle.resources = test::appResources();
  fakes.webViews = &views;
  fakes.panelWindows = &panels;
  const fs::path stateFile = fakes.folders.data / kStorageFolderName / "state.vault";

  auto first = std::make_unique<AppDelegate>(fakes.platform());
  first->applicationDidFinishLaunching();
  ASSERT_TRUE(first->store().cards);
  GtkWidget* view = dynamic_cast<WebKitView&>(*first->panel().state().web).widget();
  ASSERT_TRUE(test::waitFor(view, "typeof window.quovinPrepareToQuit === 'function'"));
  // The storage key goes into this session's keyring, which every session of this
  // home reads.
  const SecretBytes key = fakes.keychain.find(kReleaseKeyService, kVaultKeyAccount)->clone();
  ASSERT_EQ(SecretKeychain().addItem(kReleaseKeyService, kVaultKeyAccount, key),
            keychain_status::success);
  ASSERT_TRUE(test::makeMemo(view, "첫 메모", ""));
  const std::optional<std::string> saved = slurp(stateFile);
  ASSERT_TRUE(saved);

  // Another session's Zindle only says that Zindle already runs, and ends in failure
  // without having touched the store.
  {
    OtherSession second;
    EXPECT_EQ(second.waitUntilShown(), Shown::alert);
    EXPECT_TRUE(exitedWith(second.quit(), 1));
  }
  EXPECT_EQ(slurp(stateFile), saved);

  // The first still saves, and once it is gone the other session's Zindle opens the
  // very store it was refused: the refusal was the lock's doing.
  ASSERT_TRUE(test::makeMemo(view, "두 번째 메모", ""));
  first.reset();
  {
    OtherSession again;
    EXPECT_EQ(again.waitUntilShown(), Shown::window);
    EXPECT_TRUE(exitedWith(again.quit(), 0));
  }
  const Json items =
      Vault(stateFile.parent_path(), key.clone()).loadState()["privateContent"]["items"];
  ASSERT_EQ(items.size(), 2u) << items;
  EXPECT_EQ(items[0]["title"], "첫 메모");
  EXPECT_EQ(items[1]["title"], "두 번째 메모");
}

// Runs last: the keyring stays locked for the rest of this process.
TEST_F(ZindleProcessTest, ZAQuitSignalEndsAKeychainPromptAtOnce) {
  SecretKeychain keychain;
  const int added = keychain.addItem(kReleaseKeyService, kVaultKeyAccount, randomKey());
  ASSERT_TRUE(added == keychain_status::success || added == keychain_status::duplicateItem);
  GErrorOut error;
  GObjectPtr<SecretService> service(
      secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, error.receive()));
  ASSERT_TRUE(service);
  GList* collections = secret_service_get_collections(service.get());
  ASSERT_GT(secret_service_lock_sync(service.get(), collections, nullptr, nullptr, nullptr), 0);
  g_list_free_full(collections, g_object_unref);

  // The keyring daemon asks its prompter on the session bus to show the prompt.
  bool prompting = false;
  const guint watch = g_bus_watch_name(
      G_BUS_TYPE_SESSION, "org.gnome.keyring.SystemPrompter", G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer flag) {
        *static_cast<bool*>(flag) = true;
      },
      nullptr, &prompting, nullptr);

  test::TempDir data;
  const pid_t program = spawn({kProgram}, {{"XDG_DATA_HOME", data.path().string()}});
  ASSERT_TRUE(spinUntil([&] { return prompting; }, 60s)) << "no unlock prompt came up";
  const auto asked = std::chrono::steady_clock::now();
  kill(program, SIGTERM);
  const std::optional<int> status = test::waitForChild(program, 60s);
  const auto took = std::chrono::steady_clock::now() - asked;
  g_bus_unwatch_name(watch);

  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(exitedWith(status, 1)) << "the launch did not get its key";
  // The keychain's own time limit is a minute; the quit does not wait for it.
  EXPECT_LT(took, 5s) << std::chrono::duration<double>(took).count() << " s";
  EXPECT_FALSE(fs::exists(data / kStorageFolderName / "state.vault"));
}

// After the test above the keyring stays locked, so a start of Zindle waits at its
// unlock prompt, still in its start.
TEST_F(ZindleProcessTest, ZBASecondStartDuringAnUpdatesFirstStartKeepsTheUpdate) {
  test::TempDir folder;
  const fs::path prefix = folder / "apps";
  const pid_t installer = spawn({kInstallLayout, kBuildDir, prefix.string()}, {});
  ASSERT_TRUE(exitedWith(test::waitForChild(installer, 120s), 0));
  const fs::path versions = prefix / "lib/zindle";
  const fs::path updated = fs::read_symlink(versions / "current");
  // The version the update replaced only leaves a trace when it is started.
  fs::create_directories(versions / "0.1-1/bin");
  std::ofstream(versions / "0.1-1/bin/zindle")
      << "#!/bin/sh\ntouch \"$(dirname \"$(readlink -f \"$0\")\")/started\"\n";
  fs::permissions(versions / "0.1-1/bin/zindle", fs::perms::owner_all);
  fs::create_directory_symlink("0.1-1", versions / "previous");

  test::TempDir data;
  const test::EnvironmentChanges changes{{"XDG_DATA_HOME", data.path().string()}};
  const fs::path program = prefix / "bin/zindle";
  const pid_t first = spawn({program.string()}, changes);
  // Whoever holds the start marker writes it once it has the lock.
  const fs::path marker = versions / (".starting-" + updated.string());
  ASSERT_TRUE(spinUntil(
      [&] {
        std::error_code error;
        return fs::file_size(marker, error) == 1;
      },
      60s));

  // In the same session the second gives up on its own: the first, at the prompt,
  // does not answer its application registration.
  const pid_t second = spawn({program.string()}, changes);
  EXPECT_TRUE(exitedWith(test::waitForChild(second, 90s), 1));
  EXPECT_EQ(fs::read_symlink(versions / "current"), updated);
  EXPECT_TRUE(fs::is_symlink(versions / "previous"));
  EXPECT_FALSE(fs::exists(versions / "0.1-1/bin/started"));

  // The first ends without getting through its launch: the next start gives way to
  // the previous version.
  EXPECT_TRUE(exitedWith(quit(first), 1));
  const pid_t third = spawn({program.string()}, changes);
  EXPECT_TRUE(exitedWith(test::waitForChild(third, 60s), 0));
  EXPECT_EQ(fs::read_symlink(versions / "current"), "0.1-1");
  EXPECT_TRUE(fs::exists(versions / "0.1-1/bin/started"));
}

} // namespace
} // namespace zindle::zindle_process_test
