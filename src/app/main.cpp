// The process entry: the command line, then the desktop platform, the application
// as an accessory (no taskbar entry), the controller as its delegate, and the main
// loop until quit. The exit status is 1 after a launch that failed, 2 after a command
// line it does not take. "--help" and "--version" print and nothing else starts; they
// need no display. After an update was installed, the new version is started in this
// process's place once the application has quit.
#include "app/app_delegate.h"
#include "app/linux_platform.h"
#include "bridge/panel_controller.h"
#include "cardlist/native_cards_view_gtk.h"
#include "launcher/launcher_controller.h"
#include "platform/linux/glib_ptr.h"
#include "update/install_layout.h"
#include "update/update_service.h"
#include "windows/card_window_gtk.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

enum class CommandLine { run, version, refused };

// Reads the whole command line before a display is opened. GTK's own options
// (--display, --class, ...) are taken here too and listed under --help-gtk; GLib
// prints the help and ends the process itself.
CommandLine readCommandLine(int& argc, char**& argv) {
  gboolean version = FALSE;
  const GOptionEntry entries[] = {{"version", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &version,
                                   "Print the version and build number, then quit", nullptr},
                                  {}};
  std::unique_ptr<GOptionContext, decltype(&g_option_context_free)> context(
      g_option_context_new(nullptr), g_option_context_free);
  g_option_context_set_summary(
      context.get(),
      "Memo and file cards, clipboard history and a timer in a small floating panel.\n"
      "Starting Zindle again brings the running one forward.");
  g_option_context_set_description(
      context.get(),
      "Cards are kept in $XDG_DATA_HOME/Tindlebox (normally ~/.local/share/Tindlebox),\n"
      "settings in $XDG_CONFIG_HOME/zindle (normally ~/.config/zindle).");
  g_option_context_add_main_entries(context.get(), entries, nullptr);
  g_option_context_add_group(context.get(), gtk_get_option_group(FALSE));
  zindle::GErrorOut error;
  if (!g_option_context_parse(context.get(), &argc, &argv, error.receive())) {
    std::fprintf(stderr, "zindle: %s\nRun \"zindle --help\" to see the options.\n",
                 error.get()->message);
    return CommandLine::refused;
  }
  if (version)
    return CommandLine::version;
  if (argc > 1) {
    std::fprintf(stderr,
                 "zindle: unexpected argument \"%s\"\nRun \"zindle --help\" to see the options.\n",
                 argv[1]);
    return CommandLine::refused;
  }
  return CommandLine::run;
}

[[noreturn]] void startInstead(const std::filesystem::path& program) {
  const std::string path = program.string();
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  ::execv(path.c_str(), argv);
  std::fprintf(stderr, "zindle: could not start %s: %s\n", path.c_str(), std::strerror(errno));
  std::_Exit(1);
}

} // namespace

int main(int argc, char** argv) {
  // The windows' class, which the desktop entry's StartupWMClass names, whatever the
  // program file is called.
  g_set_prgname("zindle");
  switch (readCommandLine(argc, argv)) {
  case CommandLine::refused:
    return 2;
  case CommandLine::version: {
    const zindle::BuildBundle bundle;
    std::printf("%s\n", zindle::versionLine(bundle.version(), bundle.build()).c_str());
    return 0;
  }
  case CommandLine::run:
    break;
  }
  // Held through the launch, so that a second start meanwhile does not take this one
  // for a failed start.
  zindle::InstalledStart installedStart;
  {
    // A version that was installed and never got through a launch gives way to the
    // one before it.
    const zindle::BuildBundle bundle;
    if (const auto layout = zindle::InstallLayout::of(bundle.executable())) {
      installedStart = zindle::beginInstalledStart(*layout);
      if (installedStart.rolledBack())
        startInstead(layout->launcher());
    }
    // Windows carry the application icon, which the install puts in the icon theme
    // under the application's identifier.
    if (const auto identifier = bundle.identifier())
      gtk_window_set_default_icon_name(identifier->c_str());
  }

  int status = 0;
  std::optional<std::filesystem::path> relaunch;
  {
    zindle::LinuxPlatform platform;
    zindle::DesktopApplication& app = platform.application();
    app.setAccessory();
    platform.setCardWindowViews(std::make_unique<zindle::GtkCardWindowViews>(app.gtkApplication()));
    platform.setNativeCardsSurfaces(
        std::make_unique<zindle::GtkNativeCardsSurfaces>(platform.textMeasurer()));
    zindle::AppDelegate delegate(platform.platform());
    app.setDelegate(&delegate);
    status = app.run(argc, argv);
    // A launch that stopped (another process holds the store, the key or the store
    // could not be read) ends in failure even though its quit was an orderly one.
    if (status == 0 && delegate.panel().loadFailed())
      status = 1;
    relaunch = delegate.updateService().relaunchProgram();
    app.setDelegate(nullptr);
  }
  // Everything of this process is gone by now, its hold on the storage folder too.
  if (relaunch && status == 0)
    startInstead(*relaunch);
  return status;
}
