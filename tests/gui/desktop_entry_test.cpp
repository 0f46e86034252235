// Zindle as desktops find it: the desktop entry (valid, in English and Korean, its
// window class the one the running program's windows carry), the application icon
// (the scalable one drawing what the sized ones show), `make install`'s layout putting
// both where desktops look, and the command line, which needs no display to explain
// itself.
#include "support/gui_loop.h"
#include "support/processes.h"
#include "support/temp_dir.h"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

// Xlib's macros (None, Bool, ...) must come after the test framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace zindle::desktop_entry_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kProgram = ZINDLE_APP;
constexpr const char* kEntry = ZINDLE_DESKTOP_ENTRY;
constexpr const char* kIcons = ZINDLE_ICONS;
constexpr const char* kBuild = ZINDLE_BUILD_DIR;
constexpr const char* kInstallLayout = ZINDLE_INSTALL_LAYOUT;
constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;

using Changes = test::EnvironmentChanges;
using test::spawn;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Outcome {
  std::optional<int> status; // the wait status; nothing when it had to be killed
  std::string out, err;

  bool exitedWith(int code) const {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
  }
};

Outcome run(const std::vector<std::string>& argv, const Changes& changes = {}) {
  test::TempDir outputs;
  const pid_t pid = spawn(argv, changes, outputs / "out", outputs / "err");
  Outcome outcome;
  outcome.status = test::waitForChild(pid, 60s);
  if (!outcome.status) {
    kill(pid, SIGKILL);
    test::waitForChild(pid, 10s);
  }
  outcome.out = slurp(outputs / "out");
  outcome.err = slurp(outputs / "err");
  return outcome;
}

std::string validatorOutput(const fs::path& entry) {
  gchar* validator = g_find_program_in_path("desktop-file-validate");
  if (!validator)
    return "desktop-file-validate is missing (Debian: desktop-file-utils)";
  const Outcome checked = run({validator, entry.string()});
  g_free(validator);
  return checked.exitedWith(0) ? checked.out + checked.err : "failed: " + checked.out + checked.err;
}

struct KeyFile {
  KeyFile() : file(g_key_file_new()) {}
  ~KeyFile() { g_key_file_unref(file); }
  KeyFile(const KeyFile&) = delete;
  KeyFile& operator=(const KeyFile&) = delete;

  bool load(const fs::path& path) {
    return g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr);
  }
  // The value of `key`, for `locale` when given; empty when there is none.
  std::string get(const char* key, const char* locale = nullptr) const {
    gchar* value = locale ? g_key_file_get_locale_string(file, kGroup, key, locale, nullptr)
                          : g_key_file_get_string(file, kGroup, key, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
  }

  GKeyFile* file;
};

bool hasHangul(const std::string& text) {
  // The syllables U+AC00 to U+D7A3 begin with the UTF-8 bytes EA B0 to ED 9E.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if ((lead == 0xEA && next >= 0xB0) || lead == 0xEB || lead == 0xEC ||
        (lead == 0xED && next <= 0x9E))
      return true;
  }
  return false;
}

// The program an Exec value starts, its quoting undone as a launch undoes it.
fs::path programOf(const std::string& exec) {
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(exec.c_str(), nullptr, &argv, nullptr))
    return {};
  const fs::path program = argv[0];
  g_strfreev(argv);
  return program;
}

std::string startupWmClass() {
  KeyFile entry;
  return entry.load(kEntry) ? entry.get("StartupWMClass") : "";
}

TEST(DesktopEntryTest, IsValidAndSpeaksEnglishAndKorean) {
  EXPECT_EQ(validatorOutput(kEntry), "");
  KeyFile entry;
  ASSERT_TRUE(entry.load(kEntry));
  EXPECT_EQ(entry.get("Name"), "Zindle");
  EXPECT_EQ(entry.get("Name", "ko"), "Zindle") << "the Korean texts call it Zindle too";
  for (const char* key : {"GenericName", "Comment", "Keywords"}) {
    SCOPED_TRACE(key);
    EXPECT_NE(entry.get(key), "");
    EXPECT_FALSE(hasHangul(entry.get(key)));
    EXPECT_TRUE(hasHangul(entry.get(key, "ko"))) << entry.get(key, "ko");
  }
  EXPECT_EQ(entry.get("Icon"), ZINDLE_BUNDLE_ID);
  EXPECT_NE(entry.get("StartupWMClass"), "");

  EXPECT_EQ(programOf(entry.get("Exec")).filename(), "zindle");
}

// The sized icons are drawn from the same shapes the SVG holds; a fault in either
// writer shows as pixels that differ.
TEST(DesktopEntryTest, ScalableIconDrawsWhatTheSizedOnesShow) {
  const fs::path svg = fs::path(kIcons) / "scalable/apps/zindle.svg";
  for (int size : {48, 128, 256}) {
    SCOPED_TRACE(size);
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    GError* error = nullptr;
    GdkPixbuf* png =
        gdk_pixbuf_new_from_file((fs::path(kIcons) / folder / "apps/zindle.png").c_str(), &error);
    ASSERT_TRUE(png) << error->message;
    GdkPixbuf* drawn = gdk_pixbuf_new_from_file_at_size(svg.c_str(), size, size, &error);
    ASSERT_TRUE(drawn) << error->message << " (the SVG loader comes with librsvg2-common)";
    ASSERT_EQ(gdk_pixbuf_get_width(png), size);
    ASSERT_EQ(gdk_pixbuf_get_height(png), size);
    ASSERT_EQ(gdk_pixbuf_get_width(drawn), size);
    ASSERT_EQ(gdk_pixbuf_get_height(drawn), size);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png) && gdk_pixbuf_get_has_alpha(drawn));

    // Colour weighted by coverage, so that the colour of clear pixels does not count.
    double total = 0;
    int far = 0;
    for (int y = 0; y < size; ++y) {
      const guint8* a = gdk_pixbuf_get_pixels(png) + y * gdk_pixbuf_get_rowstride(png);
      const guint8* b = gdk_pixbuf_get_pixels(drawn) + y * gdk_pixbuf_get_rowstride(drawn);
      for (int x = 0; x < size; ++x, a += 4, b += 4) {
        double worst = std::abs(a[3] - b[3]);
        for (int c = 0; c < 3; ++c)
          worst = std::max(worst, std::abs(a[c] * a[3] - b[c] * b[3]) / 255.0);
        total += worst;
        far += worst > 24;
      }
    }
    // Edges anti-aliased by two renderers differ by a few levels; a shape that moved or
    // a colour or layer that is off shows far more.
    EXPECT_LT(total / (size * size), 1.5);
    EXPECT_LT(far, size * size / 200);
    g_object_unref(png);
    g_object_unref(drawn);
  }
}

struct CommandCase {
  std::vector<std::string> arguments;
  int status;
  std::vector<std::string> shown; // on the standard output
  std::string complaint;          // on the standard error
};

TEST(CommandLineTest, ExplainsItselfWithoutADisplayAndStartsNothing) {
  const std::string versionLine =
      std::string("Zindle ") + ZINDLE_VERSION + " (" + ZINDLE_BUILD + ")\n";
  const std::vector<CommandCase> cases = {
      {{"--help"}, 0, {"zindle [OPTION", "--version", "--help-gtk", "Tindlebox"}, ""},
      {{"--help-gtk"}, 0, {"--display=DISPLAY", "--class"}, ""},
      {{"--version"}, 0, {versionLine}, ""},
      {{"--version", "--display=:99"}, 0, {versionLine}, ""},
      {{"--no-such-option"}, 2, {}, "zindle --help"},
      {{"--gapplication-service"}, 2, {}, "zindle --help"},
      {{"notes.txt"}, 2, {}, "\"notes.txt\""},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    test::TempDir home;
    std::vector<std::string> argv = {kProgram};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const Outcome outcome = run(argv, {{"DISPLAY", std::nullopt},
                                       {"WAYLAND_DISPLAY", std::nullopt},
                                       {"LC_ALL", "C.UTF-8"},
                                       {"HOME", home.path().string()},
                                       {"XDG_DATA_HOME", (home / "data").string()},
                                       {"XDG_CONFIG_HOME", (home / "config").string()}});
    EXPECT_TRUE(outcome.exitedWith(c.status)) << outcome.out << outcome.err;
    for (const std::string& text : c.shown)
      EXPECT_NE(outcome.out.find(text), std::string::npos) << text << " in:\n" << outcome.out;
    if (c.complaint.empty())
      EXPECT_EQ(outcome.err, "");
    else
      EXPECT_NE(outcome.err.find(c.complaint), std::string::npos) << outcome.err;
    EXPECT_TRUE(fs::is_empty(home.path())) << "something was started";
  }
}

// The class hints (name, class) of the viewable windows of process `pid`.
std::vector<std::pair<std::string, std::string>> windowClassesOf(pid_t pid) {
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdkDisplay);
  Display* display = gdk_x11_get_default_xdisplay();
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  std::vector<std::pair<std::string, std::string>> classes;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, children[i], &attributes) ||
          attributes.map_state != IsViewable)
        continue;
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      const bool ours = XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL,
                                           &type, &format, &items, &after, &data) == Success &&
                        data && format == 32 && items == 1 &&
                        static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
      if (data)
        XFree(data);
      XClassHint hint{};
      if (!ours || !XGetClassHint(display, children[i], &hint))
        continue;
      classes.push_back({hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""});
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
    XFree(children);
  }
  gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
  return classes;
}

// Started through a link of another name, as an installed version may be: the class
// comes from the program, not from the file's name.
TEST(RunningZindleTest, WindowsCarryTheClassTheEntryNames) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const std::string expected = startupWmClass();
  ASSERT_NE(expected, "");
  test::TempDir folder;
  const fs::path link = folder / "zindle-1.0";
  fs::create_symlink(kProgram, link);
  const pid_t program = spawn({link.string()}, {{"XDG_DATA_HOME", (folder / "data").string()}},
                              "/dev/null", "/dev/null");
  std::vector<std::pair<std::string, std::string>> classes;
  const bool shown = test::spinUntil(
      [&] {
        classes = windowClassesOf(program);
        return !classes.empty();
      },
      60s);
  std::optional<int> status;
  for (int ask = 0; ask < 10 && !status; ++ask) {
    kill(program, SIGTERM);
    status = test::waitForChild(program, 3s);
  }
  if (!status) {
    kill(program, SIGKILL);
    test::waitForChild(program, 10s);
  }
  ASSERT_TRUE(shown) << "no window of Zindle came up";
  for (const auto& [name, windowClass] : classes)
    EXPECT_EQ(name, expected) << "WM_CLASS \"" << name << "\", \"" << windowClass << "\"";
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// `make install` into a prefix whose path needs quoting in the entry's Exec key.
TEST(InstallTest, LayoutPutsTheEntryAndIconsWhereDesktopsLook) {
  test::TempDir folder;
  const fs::path prefix = folder / "my apps $HOME";
  const Outcome installed = run({kInstallLayout, kBuild, prefix.string()});
  ASSERT_TRUE(installed.exitedWith(0)) << installed.out << installed.err;

  const std::string id = ZINDLE_BUNDLE_ID;
  const fs::path entry = prefix / "share/applications" / (id + ".desktop");
  EXPECT_EQ(validatorOutput(entry), "");
  KeyFile installedEntry;
  ASSERT_TRUE(installedEntry.load(entry));
  EXPECT_EQ(programOf(installedEntry.get("Exec")), prefix / "bin/zindle");
  EXPECT_EQ(installedEntry.get("StartupWMClass"), startupWmClass());
  // GLib offers an entry only when its program is there.
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
  EXPECT_TRUE(info && g_app_info_should_show(G_APP_INFO(info)));
  if (info)
    g_object_unref(info);

  // Found by its name as desktops look it up, in the user's folder beside the system's.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GtkIconTheme* theme = gtk_icon_theme_new();
  const std::string userIcons = (prefix / "share/icons").string();
  const gchar* searchPath[] = {userIcons.c_str(), "/usr/share/icons"};
  gtk_icon_theme_set_search_path(theme, searchPath, 2);
  for (int size : {48, 128, 256}) {
    GtkIconInfo* found =
        gtk_icon_theme_lookup_icon(theme, id.c_str(), size, GTK_ICON_LOOKUP_NO_SVG);
    ASSERT_TRUE(found) << size;
    EXPECT_EQ(fs::path(gtk_icon_info_get_filename(found)).parent_path().parent_path().filename(),
              std::to_string(size) + "x" + std::to_string(size));
    EXPECT_EQ(gtk_icon_info_get_base_size(found), size);
    g_object_unref(found);
  }
  g_object_unref(theme);

  const fs::path hicolor = prefix / "share/icons/hicolor";
  EXPECT_EQ(slurp(hicolor / "scalable/apps" / (id + ".svg")),
            slurp(fs::path(kIcons) / "scalable/apps/zindle.svg"));
  // One copy, outside the version folders that updates replace.
  EXPECT_FALSE(fs::exists(prefix / "lib/zindle/current/share/applications"));
  EXPECT_FALSE(fs::exists(prefix / "lib/zindle/current/share/icons"));
}

} // namespace
} // namespace zindle::desktop_entry_test
