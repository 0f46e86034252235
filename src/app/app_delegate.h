// AppDelegate is Zindle's composition root. It owns the storage and every subsystem's
// controller (the panel, protection, card windows, files, cards, the native card list,
// companions, launcher, update), makes each with the platform interfaces it uses, the
// controllers below it that it takes, and, where it must ask something of the
// application itself, a host (src/app/*_host.cpp), and
// receives the application's life events as the platform's delegate. The bridge's
// routes, the publication's listeners and the observers of protection are
// registered here too, and it owns the small parts of the application that belong
// to no subsystem: the quit handshake's safety check, the answers to sleep and
// screen lock, and the import of an older storage folder. Other code reaches a
// subsystem through its controller's accessor, never through the root. Everything
// belongs to the main thread; only work placed on `io` runs elsewhere. Everything
// the operating system provides comes in through the Platform bundle.
#pragma once

#include "app/platform.h"
#include "base/json.h"
#include "bridge/dispatcher.h"
#include "bridge/publication.h"
#include "bridge/reply.h"
#include "platform/application.h"
#include "platform/menus.h"
#include "protection/protected_content_observer.h"
#include "storage/store_state.h"

#include <memory>
#include <string>
#include <vector>

namespace zindle {

class CardsController;
class CardWindowsController;
class CompanionsController;
class FilesController;
class LauncherController;
class NativeCardsController;
class PanelController;
class ProtectionController;
class ReadAccess;
class UpdateService;

class CardsHost;
class CardWindowsHost;
class CompanionsHost;
class FilesHost;
class NativeCardsHost;
class PanelHost;
class ProtectionHost;
class UpdateHost;

class LegacyImportAction;
class QuitHandshake;
class SystemEventsHandler;

inline constexpr const char* kAlertTitle = "Zindle";
// The launch's refusal when another process holds the storage folder.
inline constexpr const char* kAlreadyRunningText = "Zindle이 이미 실행 중이에요.";

class AppDelegate final : public ApplicationDelegate {
public:
  // The quit handshake and the menus.
  struct ShellState {
    bool terminationPending = false; // the quit is decided; no further work is accepted

    // The menus, made once by makeMenu before the panel. The status item may show
    // nowhere (no tray); the launcher's context menu is made from the same status
    // menu.
    Menu mainMenu;
    Menu statusMenu;
    std::unique_ptr<MenuOwner> status;

    // The quit handshake: checking while the page is asked, approved once it
    // allowed, then terminationPending. Only checking is ever cleared.
    bool updateTerminationChecking = false;
    bool updateTerminationApproved = false;
  };

  // Opens no file and shows nothing; the only query is the data folder's location.
  explicit AppDelegate(Platform platform);
  ~AppDelegate() override;
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  const Platform& platform() const { return platform_; }
  const StoreState& store() const { return store_; }
  ShellState& shell() { return shell_; }
  // The controllers are owned, not part of the root's own state: a const root still
  // hands them out for use.
  PanelController& panel() const { return *panel_; }
  ProtectionController& protection() const { return *protection_; }
  ReadAccess& readAccess() const;
  CompanionsController& companionsController() const { return *companions_; }
  LauncherController& launcher() const { return *launcher_; }
  UpdateService& updateService() const { return *updates_; }
  NativeCardsController& nativeCardsController() const { return *nativeCards_; }
  CardWindowsController& cardWindows() const { return *cardWindowsController_; }
  FilesController& files() const { return *filesController_; }
  CardsController& cards() const { return *cards_; }
  SerialQueue& io() { return *store_.io; }

  // The store's state document, or an empty object while there is no store.
  const Json& state() const;

  // The keychain service of the storage key, from the bundle identifier.
  std::string vaultKeyService() const;

  // app/quit_handshake.cpp: whether nothing the user works on would be lost.
  QuitHandshake& quitHandshake() const { return *quitHandshake_; }
  // The platform's delegate for sleep, wake, screen lock and session switches.
  SystemEventsHandler& systemEvents() const { return *systemEvents_; }

  // A reference for callbacks that may outlive the controller: it locks to nothing
  // once the controller is gone. Main thread only.
  std::weak_ptr<AppDelegate> weakSelf() const { return alive_; }

  // app/launch.cpp
  void applicationDidFinishLaunching() override;
  // Shows the application's alert with `text` in a later turn.
  void errorAlert(const std::string& text);

  // app/menus.cpp: the main and status menus; the paste of the main menu's "v".
  void makeMenu();
  void pasteIntoApp();

  // app/termination.cpp: quitting asks the page first. The reply is always later:
  // true once card windows are closed and earlier storage work is done, false when
  // something unsaved blocks.
  TerminateReply applicationShouldTerminate() override;
  void applicationWillTerminate() override;

  // app/activation.cpp: the application coming to the front or leaving it, and
  // hidden as a whole.
  void applicationDidBecomeActive() override;
  void applicationDidResignActive() override;
  void applicationDidHide() override;

  // Zindle started again: the panel comes forward as showInfo() brings it.
  bool applicationShouldHandleReopen() override;

  // app/routes.cpp: every request of the page goes through the bridge's routes,
  // which app/routes.cpp fills, in its turn behind the store's writes.
  const BridgeRoutes& bridgeRoutes() const { return routes_; }
  void handleCommand(const std::string& command, const Json& payload, ReplyCallback reply);

  // app/legacy_import_action.cpp: the menu action that imports an older storage
  // folder.
  LegacyImportAction& legacyImport() const { return *legacyImport_; }

private:
  bool openStore();

  // Declared in the order they are made: each refers only to what stands above it,
  // so destruction, in reverse, ends every controller before what it uses. The
  // routes, listeners and observers outlive the controllers that hold them.
  std::shared_ptr<AppDelegate> alive_;
  Platform platform_;
  StoreState store_;
  ShellState shell_;
  PublicationListeners publicationListeners_;
  BridgeRoutes routes_;
  ProtectedContentObservers protectedObservers_;
  std::unique_ptr<PanelHost> panelHost_;
  std::unique_ptr<PanelController> panel_;
  std::unique_ptr<ProtectionHost> protectionHost_;
  std::unique_ptr<ProtectionController> protection_;
  std::unique_ptr<FilesHost> filesHost_;
  std::unique_ptr<FilesController> filesController_;
  std::unique_ptr<CardsHost> cardsHost_;
  std::unique_ptr<CardsController> cards_;
  std::unique_ptr<CardWindowsHost> cardWindowsHost_;
  std::unique_ptr<CardWindowsController> cardWindowsController_;
  std::unique_ptr<NativeCardsHost> nativeCardsHost_;
  std::unique_ptr<NativeCardsController> nativeCards_;
  std::unique_ptr<CompanionsHost> companionsHost_;
  std::unique_ptr<CompanionsController> companions_;
  std::unique_ptr<LauncherController> launcher_;
  std::unique_ptr<UpdateHost> updateHost_;
  std::unique_ptr<UpdateService> updates_;
  std::unique_ptr<QuitHandshake> quitHandshake_;
  std::unique_ptr<SystemEventsHandler> systemEvents_;
  std::unique_ptr<LegacyImportAction> legacyImport_;
  // The native list, the card windows and the files, in the order they hear
  // protection; removed first.
  std::vector<ProtectedContentObservers::Registration> protectedObserverRegistrations_;
};

} // namespace zindle
