// The process entry: the desktop platform, the application as an accessory (no
// taskbar entry), the controller as its delegate, then the main loop until quit.
// The exit status is 1 after a launch that failed.
#include "app/app_delegate.h"
#include "platform/linux/linux_platform.h"
#include "windows/card_window_gtk.h"

int main(int argc, char** argv) {
  zindle::LinuxPlatform platform;
  zindle::DesktopApplication& app = platform.application();
  app.setAccessory();
  platform.setCardWindowViews(std::make_unique<zindle::GtkCardWindowViews>(app.gtkApplication()));
  zindle::AppDelegate delegate(platform.platform());
  app.setDelegate(&delegate);
  const int status = app.run(argc, argv);
  // A launch that stopped (another process holds the store, the key or the store
  // could not be read) ends in failure even though its quit was an orderly one.
  return status == 0 && delegate.shell().loadFailed ? 1 : status;
}
