// The process entry: the desktop platform, the application as an accessory (no
// taskbar entry), the controller as its delegate, then the main loop until quit.
// The exit status is 1 after a launch that failed. "--version" prints the version
// line and nothing else starts. After an update was installed, the new version is
// started in this process's place once the application has quit.
#include "app/app_delegate.h"
#include "cardlist/native_cards_view_gtk.h"
#include "platform/linux/linux_platform.h"
#include "update/install_layout.h"
#include "windows/card_window_gtk.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

[[noreturn]] void startInstead(const std::filesystem::path& program) {
  const std::string path = program.string();
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  ::execv(path.c_str(), argv);
  std::fprintf(stderr, "zindle: could not start %s: %s\n", path.c_str(), std::strerror(errno));
  std::_Exit(1);
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    const zindle::BuildBundle bundle;
    std::printf("%s\n", zindle::versionLine(bundle.version(), bundle.build()).c_str());
    return 0;
  }
  {
    // A version that was installed and never got through a launch gives way to the
    // one before it.
    const zindle::BuildBundle bundle;
    const auto layout = zindle::InstallLayout::of(bundle.executable());
    if (layout && zindle::beginInstalledStart(*layout))
      startInstead(layout->launcher());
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
    if (status == 0 && delegate.shell().loadFailed)
      status = 1;
    relaunch = delegate.relaunchProgram();
    app.setDelegate(nullptr);
  }
  // Everything of this process is gone by now, its hold on the storage folder too.
  if (relaunch && status == 0)
    startInstead(*relaunch);
  return status;
}
