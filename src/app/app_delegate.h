// AppDelegate is Zindle's one application controller. It owns every long-lived
// object, receives the application's life events and carries the operations of the
// subsystems as member functions, each defined in its subsystem's folder. Its fields
// are grouped into one state struct per subsystem; all of them belong to the main
// thread, and only work placed on `io` runs elsewhere. Everything the operating
// system provides comes in through the Platform bundle.
#pragma once

#include "app/platform.h"
#include "app/protection_host.h"
#include "base/crypto.h"
#include "base/json.h"
#include "base/secret_bytes.h"
#include "bridge/reply.h"
#include "cardlist/native_card_types.h"
#include "cardlist/native_cards_surface.h"
#include "cardlist/native_cards_view.h"
#include "cards/cards_controller.h"
#include "companions/companions_controller.h"
#include "launcher/launcher_controller.h"
#include "cardlist/native_cards_controller.h"
#include "platform/application.h"
#include "platform/menus.h"
#include "platform/panel_window.h"
#include "platform/serial_queue.h"
#include "platform/system_events.h"
#include "platform/web_view.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "storage/card_store.h"
#include "storage/storage_lock.h"
#include "storage/store_state.h"
#include "storage/vault.h"
#include "update/update_service.h"
#include "windows/card_window.h"
#include "windows/card_window_registry.h"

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
class LauncherHost;
class UpdateHost;
class NativeCardsHost;

inline constexpr const char* kAlertTitle = "Zindle";
inline constexpr double kInitialLayoutBaseWidth = 462.0;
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
                          public WebViewDelegate,
                          public PanelWindowDelegate,
                          public SystemEventsDelegate,
                          public NotificationCenterDelegate {
public:
  // Application shell and web bridge.
  struct ShellState {
    bool terminationPending = false; // the quit is decided; no further work is accepted
    double layoutBaseWidth = kInitialLayoutBaseWidth;
    std::unique_ptr<WebView> web;        // the panel's web view
    std::unique_ptr<PanelWindow> window; // the panel; made once, never closed
    // The resources folder, links resolved once when the panel is made, and the
    // front end's page in it: what is loaded, allowed and answered all go by these.
    std::filesystem::path resources;
    std::optional<std::filesystem::path> page;
    std::deque<Duration> pageReloads; // uptimes of the recent reloads after a lost page
    bool pageGone = false;            // its process ended and it is not loaded again
    bool loadFailed = false;
    std::string stateEpoch; // renewed only when the whole store is replaced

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

  using UpdateState = UpdateService::UpdateState;
  using CompanionState = CompanionsController::CompanionState;

  // Protected access: the key's side and the read side (protection/).
  using ProtectedLockReason = ProtectionController::ProtectedLockReason;
  using ProtectedEditorContext = ProtectionController::ProtectedEditorContext;
  using ReadSessionResult = ReadAccess::ReadSessionResult;
  using ReadSessionCompletion = ReadAccess::ReadSessionCompletion;

  // Card windows.
  struct WindowsState {
    CardWindowRegistry cardWindows;           // the presenters' windows, by window token
    ProtectedSheetRegistry readSessionSheets; // sheets opened under each read lease
    // The window tokens opened under each read lease, by lease id.
    std::map<std::string, std::set<std::string>> readSessionWindows;
  };

  // Attachments and files: files chosen or imported for a card that is not saved
  // yet, in memory only, by staging id (an upper-case UUID).
  struct PendingFile {
    std::string name;                    // the shown last component; the card's value once saved
    SecretBytes data;                    // the whole file
    double expires = 0;                  // uptime seconds; dead from then on
    std::optional<Bytes> sourceBookmark; // for a chosen file, never for an imported one
  };
  struct FilesState {
    std::map<std::string, PendingFile> pendingFiles;
    std::filesystem::path lastExportFolder; // this process's last confirmed export
  };

  using ClipboardTextResult = CompanionsController::ClipboardTextResult;
  using ClipboardTextCompletion = CompanionsController::ClipboardTextCompletion;

  // Opens no file and shows nothing; the only query is the data folder's location.
  explicit AppDelegate(Platform platform);
  ~AppDelegate() override;
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  const Platform& platform() const { return platform_; }
  const StoreState& store() const { return store_; }
  const ShellState& shell() const { return shell_; }
  ShellState& shell() { return shell_; }
  ProtectionController& protection() { return *protection_; }
  const ProtectionController& protection() const { return *protection_; }
  ReadAccess& readAccess() { return *readAccess_; }
  const ReadAccess& readAccess() const { return *readAccess_; }
  const CompanionState& companions() const { return companions_->state(); }
  CompanionState& companions() { return companions_->state(); }
  const UpdateState& updates() const { return updates_->state(); }
  CompanionsController& companionsController() { return *companions_; }
  LauncherController& launcher() { return *launcher_; }
  const LauncherController& launcher() const { return *launcher_; }
  UpdateService& updateService() { return *updates_; }
  const WindowsState& windows() const { return windows_; }
  WindowsState& windows() { return windows_; }
  const FilesState& files() const { return files_; }
  NativeCardsController& nativeCardsController() { return *nativeCards_; }
  const NativeCardsController& nativeCardsController() const { return *nativeCards_; }
  SerialQueue& io() { return *store_.io; }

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

  // UpdateService's operations still called on the application.
  ZindleUpdater& appUpdater() { return updates_->appUpdater(); }
  void refreshUpdateItems() { updates_->refreshUpdateItems(); }
  std::optional<std::filesystem::path> relaunchProgram() const {
    return updates_->relaunchProgram();
  }
  // app/activation.cpp: the application coming to the front or leaving it, and
  // hidden as a whole.
  void applicationDidBecomeActive() override;
  void applicationDidResignActive() override;
  void applicationDidHide() override;

  // The notification center's questions go to the companion tools.
  bool willPresent(const std::string& identifier) override;
  void didReceive(const std::string& identifier) override;
  // CompanionsController's operations still called on the application.
  NotificationScheduling& notificationScheduling() { return companions_->notificationScheduling(); }
  void checkDue() { companions_->checkDue(); }
  void scheduleCalendar() { companions_->scheduleCalendar(); }
  void configureClipboardCapture() { companions_->configureClipboardCapture(); }
  void capturableClipboardText(ClipboardTextCompletion completion) {
    companions_->capturableClipboardText(std::move(completion));
  }
  void clipboardHistoryCommand(const Json& payload, const ReplyCallback& reply) {
    companions_->clipboardHistoryCommand(payload, reply);
  }

  // bridge/message_bridge.cpp: vets a message from the page and hands it to the
  // dispatcher, or refuses it.
  void userContentController(const ScriptMessage& message,
                             ScriptReplyHandler replyHandler) override;

  // bridge/dispatcher.cpp: the one switch every request of the page and of the
  // native card list goes through.
  void handleCommand(const std::string& command, const Json& payload, ReplyCallback reply);

  // bridge/publication.cpp
  void publishState(bool replacingStore);
  void mutation(const ReplyCallback& reply, const std::function<void()>& change);
  // Answers with the sanitized state (an empty object without a store), as its one
  // published text where the reply takes text.
  void replyWithState(const ReplyCallback& reply) const;
  void installBootstrap(WebView& web);
  void jsEvent(std::string_view name, const Json& detail,
               std::function<void()> completion = nullptr);
  // Dispatches an event without data ("quovin-resume"); nothing comes back.
  void plainEvent(std::string_view name);

  // bridge/web_delegates.cpp
  void makeWebView();
  NavigationPolicy decidePolicyForNavigation(const NavigationAction& action) override;
  void createWebView(const NavigationAction& action) override;
  // Loads the page again, bootstrap first, a few times a minute at most.
  void webProcessTerminated() override;
  // A page that finished loading holds nothing revealed: the shield may go.
  void webViewDidFinishLoad() override;

  // app/panel.cpp: the panel, its page and its size.
  void makeWindow();
  // Zindle started again: the panel comes forward as showInfo() brings it.
  bool applicationShouldHandleReopen() override;
  void showInfo();
  void hideInfo();
  void resizeContent(double width);
  void updateDragRegion();
  void windowDidResize() override;
  void windowDidMiniaturize() override;
  void windowDidDeminiaturize() override;
  bool windowShouldClose() override;

  // LauncherController's operations still called on the application.
  void updateOrbTheme() { launcher_->updateOrbTheme(); }
  void resetOrb() { launcher_->resetOrb(); }
  void glass(const Json& payload, const ReplyCallback& reply) { launcher_->glass(payload, reply); }
  void interfaceSoundSettings(const Json& payload, const ReplyCallback& reply) {
    launcher_->interfaceSoundSettings(payload, reply);
  }
  void interfaceSound(const Json& payload, const ReplyCallback& reply) {
    launcher_->interfaceSound(payload, reply);
  }

  // ProtectionController's operations still called on the application.
  std::map<std::string, ProtectedEditorContext>& protectedEditors() {
    return protection_->protectedEditors();
  }
  const std::map<std::string, ProtectedEditorContext>& protectedEditors() const {
    return protection_->state().protectedEditors;
  }
  const std::shared_ptr<AccessGate>& accessGate() const { return protection_->state().accessGate; }
  void withProtectedKey(const std::string& reason, KeyCompletion completion) {
    protection_->withProtectedKey(reason, std::move(completion));
  }
  void advanceAuthentication() { protection_->advanceAuthentication(); }
  bool authenticating() const { return protection_->authenticating(); }
  void lockProtected(ProtectedLockReason reason) { protection_->lockProtected(reason); }
  static const char* lockMessage(ProtectedLockReason reason) {
    return ProtectionController::lockMessage(reason);
  }
  void closeProtectedEditors(const std::set<std::string>& cardIDs) {
    protection_->closeProtectedEditors(cardIDs);
  }
  void closeChangedProtectedEditors() { protection_->closeChangedProtectedEditors(); }
  void lockProtectedCommand(const Json& payload, const ReplyCallback& reply) {
    protection_->lockProtectedCommand(payload, reply);
  }
  void lockCard(const Json& payload, const ReplyCallback& reply) {
    protection_->lockCard(payload, reply);
  }
  void offerProtectedMigration() { protection_->offerProtectedMigration(); }
  bool needsMigrationOffer() const { return protection_->needsMigrationOffer(); }
  void protectedCardCommand(const Json& payload, const ReplyCallback& reply) {
    protection_->protectedCardCommand(payload, reply);
  }

  // ReadAccess's operations still called on the application.
  bool readWindowAvailable() const { return readAccess_->readWindowAvailable(); }
  ProtectedReadSessions& readSessions() { return readAccess_->readSessions(); }
  void revokeReadSessions(const std::vector<ProtectedReadSessions::Revoked>& revoked) {
    readAccess_->revokeReadSessions(revoked);
  }
  void closeReadPresentations(const std::string& leaseID) {
    readAccess_->closeReadPresentations(leaseID);
  }
  void restoreWebAfterRemasking() { readAccess_->restoreWebAfterRemasking(); }
  bool validReadSession(const ProtectedReadSessions::Entry& lease) const {
    return readAccess_->validReadSession(lease);
  }
  std::optional<ProtectedReadSessions::Entry>
  currentReadSession(const ProtectedReadSessions::Entry& lease) const {
    return readAccess_->currentReadSession(lease);
  }
  void withProtectedReadSession(const std::string& id, const std::string& reason,
                                ReadSessionCompletion completion) {
    readAccess_->withProtectedReadSession(id, reason, std::move(completion));
  }
  void registerReadSheet(const std::shared_ptr<Sheet>& sheet,
                         const ProtectedReadSessions::Entry* session) {
    readAccess_->registerReadSheet(sheet, session);
  }
  bool removeReadSheet(const std::shared_ptr<Sheet>& sheet,
                       const ProtectedReadSessions::Entry* session) {
    return readAccess_->removeReadSheet(sheet, session);
  }
  std::uint64_t readRequestGeneration(std::string_view cardID) const {
    return readAccess_->readRequestGeneration(cardID);
  }
  void advanceReadRequestGeneration(const std::string& cardID) {
    readAccess_->advanceReadRequestGeneration(cardID);
  }
  void revealProtectedCard(const std::string& id, const ReplyCallback& reply) {
    readAccess_->revealProtectedCard(id, reply);
  }
  void revealAllProtectedCards(const ReplyCallback& reply) {
    readAccess_->revealAllProtectedCards(reply);
  }
  Json protectedReadResponse(const Json& card, const ProtectedReadSessions::Entry& session) const {
    return readAccess_->protectedReadResponse(card, session);
  }
  const ProtectedClipboardOwnership& protectedClipboard() const {
    return readAccess_->state().protectedClipboard;
  }
  bool copyProtected(const std::string& text, const ProtectedReadSessions::Entry* session) {
    return readAccess_->copyProtected(text, session);
  }
  bool copyProtected(const std::string& text, std::optional<std::string> leaseID, double lifetime) {
    return readAccess_->copyProtected(text, std::move(leaseID), lifetime);
  }
  void clearProtectedClipboard() { readAccess_->clearProtectedClipboard(); }

  // windows/card_window_services.cpp: what a card window is built with.
  CardWindowServices cardWindowServices();
  // windows/card_window_presenters.cpp: a viewer of a card a feature has read (a
  // protected one under its read lease), registered under a fresh window token and
  // shown in front. Editing a protected card goes to its protected editor. The
  // alert reply shows an error text of an action started in a card window.
  // Each answers whether a window opened.
  bool presentCard(const Json& card, std::optional<SecretBytes> attachment, bool editing,
                   std::optional<ProtectedReadSessions::Entry> session);
  // The editor of a protected card under an edit lease of its own (300 s), opened
  // only while the read lease is valid and the card still at its revision.
  bool presentProtectedEditor(const Json& card, std::optional<SecretBytes> attachment,
                              const ProtectedReadSessions::Entry& session);
  // Whether the protected editor under `token` may still act.
  bool validProtectedEditor(const std::string& token);
  // The editor's save: staying protected uses the edit lease's key; turning
  // protection off authenticates again. Then the store, the publication, and the
  // card's read lease moved along.
  void saveProtectedEdit(const std::string& token, Json record, std::optional<SecretBytes> bytes,
                         NativeCardWindow::SaveCompletion completion);
  void commitProtectedEdit(const std::string& token, Json record, std::optional<SecretBytes> bytes,
                           const SecretBytes& key, NativeCardWindow::SaveCompletion completion);
  ReplyCallback alertReply();
  // Whether a card editor of either kind is open (a protected editor, or the native
  // list's ordinary editor or new-card form); group changes and a change of
  // card-list mode wait until it is saved or closed.
  bool cardEditorOpen() const;

  // The card window a file request came from; an empty reference: the panel.
  using ParentWindow = std::weak_ptr<NativeCardWindow>;
  // The window a request's sheets go on, and whether it is on screen; no parent
  // when the card window that asked is gone.
  struct RequestWindow {
    SheetParent* parent = nullptr;
    bool visible = false;
    bool miniaturized = false;
  };
  RequestWindow requestWindow(const ParentWindow& parent) const;
  // files/file_commands.cpp: "previewFile" and "exportFile" and a card window's
  // export: the attachment (a protected card's inside a read lease) shown in a
  // viewer, or saved where the user chooses through the secure writer on `io`.
  // `sourceValid` tells after every wait whether whoever asked still stands. One
  // reply on every path.
  void fileAction(const Json& payload, bool exportFile, ParentWindow parentWindow,
                  std::function<bool()> sourceValid, ReplyCallback reply);
  void exportAttachment(Json card, SecretBytes data, ParentWindow parentWindow,
                        std::optional<ProtectedReadSessions::Entry> session,
                        std::function<bool()> sourceValid, ReplyCallback reply);
  // files/source_reveal.cpp: "revealSourceFile" and a viewer's "폴더 열기": the
  // card's source file shown in the file manager, or, when its bookmark is missing
  // or unusable, the reconnection panel (files/source_reconnection.cpp).
  void revealSourceFile(const Json& payload, ParentWindow parentWindow,
                        std::function<bool()> sourceValid, ReplyCallback reply);
  // Answers through `reply` (now, or from the reconnection panel) or throws the
  // text to answer with; never both.
  void revealOrConnectSource(const std::string& id, ParentWindow parentWindow,
                             std::optional<ProtectedReadSessions::Entry> lease,
                             std::function<bool()> sourceValid, ReplyCallback reply);
  struct SourceRequest; // files/source_request.h
  // The ticket is good, whoever asked still stands, the application is in front and
  // not hidden, the request's window on screen; and, with the lease, it is valid.
  bool sourceRequestCheck(const SourceRequest& request) const;
  bool sourceRequestAndLeaseCheck(const SourceRequest& request) const;
  // Leases whose card changed end, and the protected editors of changed cards close.
  void sweepChangedReadSessions();
  // files/source_reconnection.cpp: the open panel that proves a picked file is the
  // attachment's source by its SHA-256 and stores its bookmark; `bookmarkStored`
  // chooses the panel's message.
  void connectSource(const std::shared_ptr<SourceRequest>& request, bool bookmarkStored);
  void completeSourceConnection(const SourceRequest& request, const std::filesystem::path& picked,
                                const std::array<std::uint8_t, 32>& storedDigest);
  // The stored attachment's plain bytes; a protected card's needs the key.
  SecretBytes sourceAttachment(const std::string& id, const SecretBytes* key) const;

  // The card commands (cards/cards_controller.h).
  CardsController& cards() { return *cards_; }
  // CardsController's operations still called on the application.
  void saveCard(const Json& payload, const ReplyCallback& reply) {
    cards_->saveCard(payload, reply);
  }
  void setCardPinned(const Json& payload, const ReplyCallback& reply) {
    cards_->setCardPinned(payload, reply);
  }
  void reorderCards(const Json& payload, const ReplyCallback& reply) {
    cards_->reorderCards(payload, reply);
  }
  void deleteCards(const Json& payload, const ReplyCallback& reply) {
    cards_->deleteCards(payload, reply);
  }
  void cardGroups(const Json& payload, const ReplyCallback& reply) {
    cards_->cardGroups(payload, reply);
  }
  void copyCard(const Json& payload, const std::function<bool()>& sourceValid,
                const ReplyCallback& reply) {
    cards_->copyCard(payload, sourceValid, reply);
  }
  bool copyPlainText(const std::string& text) { return cards_->copyPlainText(text); }

  // NativeCardsController's operations still called on the application.
  using NativeCardsState = NativeCardsController::NativeCardsState;
  const NativeCardsState& nativeCards() const { return nativeCards_->state(); }
  NativeCardsState& nativeCards() { return nativeCards_->state(); }
  static bool nativeCardsMode(const Json* s) { return NativeCardsController::nativeCardsMode(s); }
  bool usesNativeCards() const { return nativeCards_->usesNativeCards(); }
  void requestNativeCardsLayout() { nativeCards_->requestNativeCardsLayout(); }
  void receiveNativeCardsLayout(const Json& payload, const ReplyCallback& reply) {
    nativeCards_->receiveNativeCardsLayout(payload, reply);
  }
  void refreshNativeCards() { nativeCards_->refreshNativeCards(); }
  void clearNativeCardsContent() { nativeCards_->clearNativeCardsContent(); }
  void nativeCardsHeaderAction(const Json& payload, const ReplyCallback& reply) {
    nativeCards_->nativeCardsHeaderAction(payload, reply);
  }
  void closeNativeOrdinaryEditors() { nativeCards_->closeNativeOrdinaryEditors(); }
  void reconcileNativeOrdinaryEditors() { nativeCards_->reconcileNativeOrdinaryEditors(); }

  // files/file_staging.cpp: "chooseFile" (the open panel on the panel window; the
  // reply is null when cancelled, ended by a lock or empty) and the one writer of
  // pendingFiles. stageFile prunes dead entries first, then refuses by the limits
  // and by the name, with the user's text; it answers {"id", "name", "preview"?}.
  void chooseFile(const ReplyCallback& reply);
  Json stageFile(SecretBytes data, const std::string& name, std::optional<Bytes> sourceBookmark);
  // Empties pendingFiles, wiping the bytes; the ids it held.
  std::vector<std::string> clearPendingFiles();
  // The save's end of a staged file: the entry goes once the store took it.
  void consumePendingFile(const std::string& id);

  // storage/legacy_import_action.cpp: the menu action that asks for an older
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
  std::unique_ptr<LauncherHost> launcherHost_;
  std::unique_ptr<LauncherController> launcher_;
  std::unique_ptr<CompanionsHost> companionsHost_;
  std::unique_ptr<CompanionsController> companions_;
  std::unique_ptr<UpdateHost> updateHost_;
  std::unique_ptr<UpdateService> updates_;
  std::unique_ptr<ProtectionHost> protectionHost_;
  std::unique_ptr<ReadAccess> readAccess_;
  std::unique_ptr<ProtectionController> protection_;
  WindowsState windows_;
  FilesState files_;
  std::unique_ptr<CardsHost> cardsHost_;
  std::unique_ptr<CardsController> cards_;
  // Made last and ended first: the list's callbacks find it gone before the rest.
  std::unique_ptr<NativeCardsHost> nativeCardsHost_;
  std::unique_ptr<NativeCardsController> nativeCards_;
};

} // namespace zindle
