// The process entry: the desktop platform, the application as an accessory (no
// taskbar entry), the controller as its delegate, then the main loop until quit.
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
  return app.run(argc, argv);
}
