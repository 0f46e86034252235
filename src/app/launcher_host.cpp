/*
 * Answers the launcher from the application's state, panel and shell, asking for each at the
 * moment of the call and remembering nothing between calls.
 */
#include "app/launcher_host.h"

#include "app/app_delegate.h"
#include "bridge/panel_controller.h"

namespace zindle {

const Json& LauncherHost::state() const {
  return app_.state();
}

PanelWindow* LauncherHost::panel() const {
  return app_.panel().window();
}

void LauncherHost::showPanel() {
  app_.panel().showInfo();
}

void LauncherHost::hidePanel() {
  app_.panel().hideInfo();
}

const Menu& LauncherHost::statusMenu() const {
  return app_.shell().statusMenu;
}

} // namespace zindle
