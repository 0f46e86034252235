// The process entry: the desktop platform, the application as an accessory (no
// taskbar entry), the controller as its delegate, then the main loop until quit.
#include "app/app_delegate.h"
#include "platform/linux/linux_platform.h"

int main(int argc, char** argv) {
  zindle::LinuxPlatform platform;
  zindle::DesktopApplication& app = platform.application();
  app.setAccessory();
  zindle::AppDelegate delegate(platform.platform());
  app.setDelegate(&delegate);
  return app.run(argc, argv);
}
