// AppDelegate is Zindle's composition root. It owns the storage and every subsystem's
// controller (the panel, protection, card windows, files, cards, the native card list,
// companions, launcher, update), makes each with the platform interfaces it
// uses and a host that answers what it asks of the rest, and receives the
// application's life events as the platform's delegate. The bridge's routes and the
// publication's listeners are registered here too. Other code reaches a subsystem
// through its controller's accessor, never through the root. Everything belongs to the
// main thread; only work placed on `io` runs elsewhere. Everything the operating
// system provides comes in through the Platform bundle.
#pragma once

#include "app/platform.h"
#include "app/protection_host.h"
#include "base/crypto.h"
#include "base/json.h"
#include "base/secret_bytes.h"
#include "bridge/dispatcher.h"
#include "bridge/panel_controller.h"
#include "bridge/publication.h"
#include "bridge/reply.h"
#include "cardlist/native_card_types.h"
#include "cardlist/native_cards_controller.h"
#include "cardlist/native_cards_surface.h"
#include "cardlist/native_cards_view.h"
#include "cards/cards_controller.h"
#include "companions/companions_controller.h"
#include "files/files_controller.h"
#include "launcher/launcher_controller.h"
#include "platform/application.h"
#include "platform/menus.h"
#include "platform/panel_window.h"
#include "platform/serial_queue.h"
#include "platform/system_events.h"
#include "platform/web_view.h"
#include "protection/protected_editor_context.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "storage/card_store.h"
#include "storage/storage_lock.h"
#include "storage/store_state.h"
#include "storage/vault.h"
#include "update/update_service.h"
#include "windows/card_window.h"
#include "windows/card_windows_controller.h"

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zindle {

class CompanionsHost;
class PanelHost;
class LauncherHost;
class UpdateHost;
class NativeCardsHost;
class CardWindowsHost;
class FilesHost;

inline constexpr const char* kAlertTitle = "Zindle";
// The launch's refusal when another process holds the storage folder.
inline constexpr const char* kAlreadyRunningText = "Zindle이 이미 실행 중이에요.";
inline constexpr const char* kLegacyChooserMessage =
    "이전 Tindlebox 저장 폴더를 선택하세요. state.vault와 첨부파일이 있는 폴더이며 원본은 변경하지 "
    "않습니다.";

// What "appInfo" tells the page when protected cards cannot work at all (no Secret
// Service or no PAM).
inline constexpr const char* kProtectedCardsUnavailableText =
    "Secret Service 키링이나 PAM을 사용할 수 없어 보호 카드를 쓸 수 없어요. gnome-keyring이나 "
    "KWallet 같은 키링을 세션 버스에서 실행해 잠금 해제하고 PAM을 설정해주세요.";

class CardsHost;

class AppDelegate final : public ApplicationDelegate,
                          public SystemEventsDelegate,
                          public NotificationCenterDelegate {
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
  const ShellState& shell() const { return shell_; }
  ShellState& shell() { return shell_; }
  PanelController& panel() { return *panel_; }
  const PanelController& panel() const { return *panel_; }
  ProtectionController& protection() { return *protection_; }
  const ProtectionController& protection() const { return *protection_; }
  ReadAccess& readAccess() { return *readAccess_; }
  const ReadAccess& readAccess() const { return *readAccess_; }
  CompanionsController& companionsController() { return *companions_; }
  LauncherController& launcher() { return *launcher_; }
  const LauncherController& launcher() const { return *launcher_; }
  UpdateService& updateService() { return *updates_; }
  NativeCardsController& nativeCardsController() { return *nativeCards_; }
  const NativeCardsController& nativeCardsController() const { return *nativeCards_; }
  const CardWindowsController& cardWindows() const { return *cardWindowsController_; }
  CardWindowsController& cardWindows() { return *cardWindowsController_; }
  const FilesController& files() const { return *filesController_; }
  FilesController& files() { return *filesController_; }
  CardsController& cards() { return *cards_; }
  SerialQueue& io() { return *store_.io; }
  StoreWrites* storeWrites() { return store_.writes.get(); }

  // The store's state document, or an empty object while there is no store.
  const Json& state() const;

  // The keychain service of the storage key, from the bundle identifier.
  std::string vaultKeyService() const;

  // A reference for callbacks that may outlive the controller: it locks to nothing
  // once the controller is gone. Main thread only.
  std::weak_ptr<AppDelegate> weakSelf() const { return alive_; }

  // app/launch.cpp
  void applicationDidFinishLaunching() override;
  void errorAlert(const std::string& text);

  // app/menus.cpp: the main and status menus; the paste of the main menu's "v".
  void makeMenu();
  void pasteIntoApp();

  // app/termination.cpp: quitting asks the page first. The reply is always later:
  // true once card windows are closed and earlier storage work is done, false when
  // something unsaved blocks.
  TerminateReply applicationShouldTerminate() override;
  void applicationWillTerminate() override;
  // Whether nothing the user works on would be lost: answers once, later, on the
  // main thread. `reservingQuit` asks the page's quovinPrepareToQuit (which may hold
  // its editing until quovinCancelQuit), else quovinUpdateIsBusy.
  void checkUpdateSafety(bool reservingQuit, std::function<void(bool safe)> completion);
  bool nativeUpdateBusy() const;
  void cancelUpdateQuitReservation();

  // app/system_events.cpp: sleep, wake, screen lock and session switches.
  void woke();
  void lockForSystem();
  void systemWillSleep() override;
  void systemDidWake() override;
  void screenLocked() override;
  void screenUnlocked() override;
  void sessionResignedActive() override;
  void sessionBecameActive() override;

  // app/activation.cpp: the application coming to the front or leaving it, and
  // hidden as a whole.
  void applicationDidBecomeActive() override;
  void applicationDidResignActive() override;
  void applicationDidHide() override;

  // Zindle started again: the panel comes forward as showInfo() brings it.
  bool applicationShouldHandleReopen() override;

  // The notification center's questions go to the companion tools.
  bool willPresent(const std::string& identifier) override;
  void didReceive(const std::string& identifier) override;

  // app/routes.cpp: every request of the page and of the native card list goes
  // through the bridge's routes, which app/routes.cpp fills.
  const BridgeRoutes& bridgeRoutes() const { return routes_; }
  void handleCommand(const std::string& command, const Json& payload, ReplyCallback reply);

  // app/legacy_import_action.cpp: the menu action that asks for an older
  // storage folder and imports it into the store while that is empty. Every outcome
  // but success or a cancelled chooser is shown in an alert.
  void importLegacy();

private:
  bool openStore();
  void completeLegacyImport(const std::filesystem::path& folder);

  std::shared_ptr<AppDelegate> alive_;
  Platform platform_;
  StoreState store_;
  ShellState shell_;
  std::unique_ptr<PanelHost> panelHost_;
  std::unique_ptr<PanelController> panel_;
  std::unique_ptr<LauncherHost> launcherHost_;
  std::unique_ptr<LauncherController> launcher_;
  std::unique_ptr<CompanionsHost> companionsHost_;
  std::unique_ptr<CompanionsController> companions_;
  std::unique_ptr<UpdateHost> updateHost_;
  std::unique_ptr<UpdateService> updates_;
  std::unique_ptr<ProtectionHost> protectionHost_;
  std::unique_ptr<ReadAccess> readAccess_;
  std::unique_ptr<ProtectionController> protection_;
  std::unique_ptr<CardsHost> cardsHost_;
  std::unique_ptr<CardsController> cards_;
  // Made last and ended first: the list's callbacks find it gone before the rest.
  std::unique_ptr<NativeCardsHost> nativeCardsHost_;
  std::unique_ptr<NativeCardsController> nativeCards_;
  std::unique_ptr<CardWindowsHost> cardWindowsHost_;
  std::unique_ptr<CardWindowsController> cardWindowsController_;
  std::unique_ptr<FilesHost> filesHost_;
  std::unique_ptr<FilesController> filesController_;
  BridgeRoutes routes_;
  PublicationListeners publicationListeners_;
};

} // namespace zindle
