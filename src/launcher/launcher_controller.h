// LauncherController owns the launcher: the button and its window, made once by
// makeOrb, with its context menu; the glass behind the panel's web view, made with
// the panel; and the interface sounds, from the start. It places the panel beside
// the button and answers the page's "glass", "interfaceSoundSettings",
// "interfaceSound" and "alert". It shows and hides the panel through the panel's
// controller; nothing of it goes up a layer, so it has no Host.
#pragma once

#include "base/json.h"
#include "bridge/panel_controller.h"
#include "bridge/reply.h"
#include "launcher/glass_background.h"
#include "launcher/interface_sounds.h"
#include "launcher/orb.h"
#include "platform/bundle.h"
#include "platform/clock.h"
#include "platform/launcher_window.h"
#include "platform/menus.h"
#include "platform/panel_window.h"
#include "platform/scheduler.h"
#include "platform/screens.h"
#include "platform/sound_clip.h"
#include "platform/user_defaults.h"
#include "storage/store_state.h"

#include <memory>

namespace zindle {

class LauncherController {
public:
  struct LauncherState {
    std::unique_ptr<Orb> orb;
    std::unique_ptr<LauncherWindow> floating;
    std::unique_ptr<GlassBackground> glass;
    std::unique_ptr<InterfaceSounds> interfaceSounds;
    // The status menu, as a menu of the button's own.
    std::unique_ptr<ContextMenu> orbMenu;
  };

  struct Services {
    Scheduler& scheduler;
    Clock& clock;
    UserDefaults& defaults;
    Screens& screens;
    LauncherWindows& launcherWindows;
    Menus& menus;
    Bundle& bundle;
    SoundClips& soundClips;
  };

  // `statusMenu` is the application's, filled before the button is made; the
  // button's context menu copies it.
  LauncherController(Services services, const StoreState& store, PanelController& panel,
                     const Menu& statusMenu);
  LauncherController(const LauncherController&) = delete;
  LauncherController& operator=(const LauncherController&) = delete;

  const LauncherState& state() const { return state_; }

  // The button's dot (something came due) and its expanded look (the panel shows).
  void setPending(bool pending);
  void setExpanded(bool expanded);
  // The glass behind the panel's web view, made with the panel.
  void installGlass(PanelWindow& window);
  // The status menu changed: the button's own copy follows.
  void statusMenuChanged(const Menu& statusMenu);

  // launcher/launcher_placement.cpp: the launcher button, its window and its theme,
  // and the panel's place beside it.
  void makeOrb();
  void updateOrbTheme();
  void resetOrb();
  void positionBesideOrb();
  // launcher/launcher_commands.cpp: "glass", "interfaceSoundSettings" and
  // "interfaceSound".
  void glass(const Json& payload, const ReplyCallback& reply);
  void interfaceSoundSettings(const Json& payload, const ReplyCallback& reply);
  void interfaceSound(const Json& payload, const ReplyCallback& reply);
  // "alert": a reminder or alert came due while the panel may be hidden; the
  // button shows it.
  void alertCommand(const Json& payload, const ReplyCallback& reply);
  // The sounds as the stored settings say, at the launch.
  void configureInterfaceSounds();

private:
  std::shared_ptr<LauncherController> alive_; // callbacks find nothing once it is gone
  Services services_;
  const StoreState& store_;
  PanelController& panel_;
  const Menu& statusMenu_;
  LauncherState state_;
};

} // namespace zindle
