// AppDelegate is Zindle's one application controller. It owns every long-lived
// object, receives the application's life events and carries the operations of the
// subsystems as member functions, each defined in its subsystem's folder. Its fields
// are grouped into one state struct per subsystem; all of them belong to the main
// thread, and only work placed on `io` runs elsewhere. Everything the operating
// system provides comes in through the Platform bundle.
#pragma once

#include "app/platform.h"
#include "base/crypto.h"
#include "base/json.h"
#include "base/secret_bytes.h"
#include "bridge/dispatcher.h"
#include "bridge/publication.h"
#include "bridge/reply.h"
#include "cardlist/native_card_types.h"
#include "cardlist/native_cards_surface.h"
#include "cardlist/native_cards_view.h"
#include "companions/clipboard_capture.h"
#include "companions/exchange_rates.h"
#include "companions/notification_scheduling.h"
#include "companions/system_notification_center.h"
#include "launcher/glass_background.h"
#include "launcher/interface_sounds.h"
#include "launcher/orb.h"
#include "platform/application.h"
#include "platform/menus.h"
#include "platform/panel_window.h"
#include "platform/serial_queue.h"
#include "platform/system_events.h"
#include "platform/web_view.h"
#include "protection/access_gate.h"
#include "protection/clipboard_ownership.h"
#include "protection/edit_session.h"
#include "protection/protected_key.h"
#include "protection/read_remask_barrier.h"
#include "protection/read_sessions.h"
#include "storage/card_store.h"
#include "storage/storage_lock.h"
#include "storage/store_state.h"
#include "storage/vault.h"
#include "update/zindle_updater.h"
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

    // The launcher button and its window, made once by makeOrb; the glass behind the
    // web view, made with the panel; the interface sounds, from the start.
    std::unique_ptr<Orb> orb;
    std::unique_ptr<LauncherWindow> floating;
    std::unique_ptr<GlassBackground> glass;
    std::unique_ptr<InterfaceSounds> interfaceSounds;

    // The menus, made once by makeMenu before the panel. The status item may show
    // nowhere (no tray); the launcher's context menu is made from the same status
    // menu.
    Menu mainMenu;
    Menu statusMenu;
    std::unique_ptr<MenuOwner> status;
    std::unique_ptr<ContextMenu> orbMenu;

    // The quit handshake: checking while the page is asked, approved once it
    // allowed, then terminationPending. Only checking is ever cleared.
    bool updateTerminationChecking = false;
    bool updateTerminationApproved = false;
  };

  // Self-update: the updater, made on first use (by the menus at launch).
  struct UpdateState {
    std::unique_ptr<ZindleUpdater> updater;
  };

  // Companion tools.
  struct CompanionState {
    ClipboardChangeObserver clipboardObserver;
    std::unique_ptr<Timer> clipboardPollTimer; // from the launch until the quit
    // Clipboard capture is paused while the system is asleep, locked or switched
    // away.
    bool clipboardSystemSuspended = false;

    // The countdown's end in milliseconds since 1970, mirrored in the user default
    // "timerDeadline"; the once-a-second due check; the notification center (made
    // at launch) and the scheduler over it (made on first use).
    std::optional<double> timerDeadline;
    std::unique_ptr<Timer> alertTimer;
    std::unique_ptr<SystemNotificationSchedulingCenter> notificationCenter;
    std::unique_ptr<NotificationScheduling> notificationScheduling;
    bool timerInAppSoundReady = false; // the page plays the timer's sound itself
    bool timerSoundEnabled = false;
    std::set<std::string> fired; // calendar items alerted in this run

    std::unique_ptr<ExchangeRates> exchangeRates; // made with the store

    bool clipboardReadPending = false; // a poll's read of the pasteboard is on its way
  };

  // Protected access.
  struct AuthenticationRequest; // protection/authentication_request.h
  enum class ProtectedLockReason { manual, hidden, system, inactive, expired };
  // One open protected editor: its card, the protected revision and read request
  // generation it was opened at, and its edit lease. The presenters add one under
  // the editor window's token; the window's close handling removes it.
  struct ProtectedEditorContext {
    std::string cardID;
    std::string revision;
    std::uint64_t requestGeneration = 0;
    std::shared_ptr<ProtectedEditSession> permission;
  };
  struct ProtectionState {
    std::shared_ptr<AccessGate> accessGate;                // the run's one gate, never replaced
    std::shared_ptr<AuthenticationRequest> authentication; // the one pending request
    std::unique_ptr<Timer> authenticationExpiry;
    // Read leases; made on first use (readSessions()). The expiry timer follows the
    // nearest deadline while the table holds a lease or a pending revocation.
    std::unique_ptr<ProtectedReadSessions> readSessions;
    std::unique_ptr<Timer> readSessionExpiry;
    // By card id, absent counting as 0: locking or deleting a card moves it on, and
    // whatever captured an older value before a wait is dropped when it returns.
    std::map<std::string, std::uint64_t, std::less<>> readRequestGeneration;
    // Revoked leases the page has not yet confirmed as masked; the privacy shield
    // covers the page while any is pending.
    ReadRemaskBarrier readRemaskBarrier;
    std::map<std::string, ProtectedEditorContext> protectedEditors; // by window token
    // The protected copy on the pasteboard and the timer that withdraws it.
    ProtectedClipboardOwnership protectedClipboard;
    std::unique_ptr<Timer> clipboardExpiry;
  };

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

  // Native card list. A revealed value is kept only with the lease and revision it
  // was read under.
  struct NativeCardValue {
    std::string leaseID;
    std::string revision;
    std::string value;
  };
  struct NativeCardsState {
    std::unique_ptr<NativeCardsView> view; // the model, made with the panel
    std::unique_ptr<NativeCardsSurface> surface;
    bool visible = false;
    std::string groupID = "all"; // "all", "" (no group) or a group id
    std::string searchQuery;
    // Cards with a request in flight, with one mark per request: a reply takes
    // away only its own mark.
    std::map<std::string, int> pending;
    std::set<std::string> masked;
    std::map<std::string, NativeCardValue> values;
    std::unique_ptr<Timer> ticker;
    // Ordinary editors by window token, and each card as it was when opened.
    std::map<std::string, std::shared_ptr<NativeCardWindow>> editors;
    std::map<std::string, Json> editorOriginals;
  };

  // The current clipboard text that may be taken into the history by hand, or why
  // not; given later (or never, when the controller is gone first).
  using ClipboardTextResult = std::variant<std::string, Failure>;
  using ClipboardTextCompletion = std::function<void(ClipboardTextResult)>;

  // Opens no file and shows nothing; the only query is the data folder's location.
  explicit AppDelegate(Platform platform);
  ~AppDelegate() override;
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  const Platform& platform() const { return platform_; }
  const StoreState& store() const { return store_; }
  const ShellState& shell() const { return shell_; }
  ShellState& shell() { return shell_; }
  const CompanionState& companions() const { return companions_; }
  CompanionState& companions() { return companions_; }
  const UpdateState& updates() const { return updates_; }
  const ProtectionState& protection() const { return protection_; }
  // The presenters add an editor when they open one and remove it when it closes.
  std::map<std::string, ProtectedEditorContext>& protectedEditors() {
    return protection_.protectedEditors;
  }
  const WindowsState& windows() const { return windows_; }
  WindowsState& windows() { return windows_; }
  const FilesState& files() const { return files_; }
  const NativeCardsState& nativeCards() const { return nativeCards_; }
  NativeCardsState& nativeCards() { return nativeCards_; }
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

  // update/update_integration.cpp: the one updater, made on first use from the
  // build's update settings; the menus' update items brought up to date in every
  // menu that shows them; the program to start after the application has quit
  // (the installed update), if any.
  ZindleUpdater& appUpdater();
  void refreshUpdateItems();
  std::optional<std::filesystem::path> relaunchProgram() const;
  // app/activation.cpp: the application coming to the front or leaving it, and
  // hidden as a whole.
  void applicationDidBecomeActive() override;
  void applicationDidResignActive() override;
  void applicationDidHide() override;

  // companions/reminders.cpp: the countdown timer and calendar reminders. The
  // center and the rate service are made at launch, over the store.
  void makeNotificationCenter();
  NotificationScheduling& notificationScheduling();
  void restoreTimer();
  void startAlertTimer();
  void checkDue();
  void scheduleCalendar();
  bool willPresent(const std::string& identifier) override;
  void didReceive(const std::string& identifier) override;
  // companions/rates_service.cpp: the rate service over the storage folder, its
  // host from the user default "exchangeRatesHost" or the build's.
  void makeExchangeRates();

  // bridge/message_bridge.cpp: vets a message from the page and hands it to the
  // dispatcher, or refuses it.
  void userContentController(const ScriptMessage& message,
                             ScriptReplyHandler replyHandler) override;

  // app/routes.cpp: every request of the page and of the native card list goes
  // through the bridge's routes, which app/routes.cpp fills.
  const BridgeRoutes& bridgeRoutes() const { return routes_; }
  void handleCommand(const std::string& command, const Json& payload, ReplyCallback reply);

  // bridge/publication.cpp: the listeners app/publication_listeners.cpp adds hear
  // first, in their order, then the page.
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

  // protection/read_window.cpp: whether revealed content may be shown now: the panel
  // is visible, not miniaturized, and the application is not hidden.
  bool readWindowAvailable() const;

  // protection/authentication.cpp: the one road to the protection key. Authenticates
  // the user, reads the key on `io`, does the store's pending protected duties with
  // it, and completes once on the main thread: at once when refused, else later.
  void withProtectedKey(const std::string& reason, KeyCompletion completion);
  // Carries out the pending request's next step; nothing without one.
  void advanceAuthentication();
  bool authenticating() const { return protection_.authentication != nullptr; }

  // protection/locking.cpp: withdraws everything protected at once; a pending
  // request completes last, with the reason's message.
  void lockProtected(ProtectedLockReason reason);
  static const char* lockMessage(ProtectedLockReason reason);
  // Ends the edit leases of the protected editors of these cards, or of those whose
  // card changed (revision or read request generation), and closes their windows.
  void closeProtectedEditors(const std::set<std::string>& cardIDs);
  void closeChangedProtectedEditors();
  // "lockProtected" (payload ignored) and "lockCard" ({"id"}): one card's lease,
  // editors and waiting read requests; nothing else.
  void lockProtectedCommand(const Json& payload, const ReplyCallback& reply);
  void lockCard(const Json& payload, const ReplyCallback& reply);

  // protection/read_revocation.cpp: the read-lease table, made with the gate on
  // first use, and the one step that every list of ended leases goes through to
  // withdraw what those leases revealed: the privacy shield comes up, the lease's
  // copies, sheets and windows go, and the page is asked to mask them again.
  ProtectedReadSessions& readSessions();
  void revokeReadSessions(const std::vector<ProtectedReadSessions::Revoked>& revoked);
  // What one lease showed outside the page: its protected clipboard copy, its
  // sheets and its card windows.
  void closeReadPresentations(const std::string& leaseID);
  // Asks the page's quovinRemaskReads to mask every pending lease; only a Boolean
  // true to the latest question clears them.
  void requestReadRemaskAcknowledgment();
  void scheduleReadSessionExpiry();
  // While the panel is on screen: lowers the shield when nothing is pending, else
  // asks again.
  void restoreWebAfterRemasking();

  // protection/read_access.cpp: the one entry to a read lease for a feature.
  using ReadSessionResult = std::variant<ProtectedReadSessions::Entry, Failure>;
  using ReadSessionCompletion = std::function<void(ReadSessionResult)>;
  // The lease may be used now: stored, of the card's current revision, its ticket
  // good, the application in front and the panel available.
  bool validReadSession(const ProtectedReadSessions::Entry& lease) const;
  // The lease as stored now (moved to a committed revision, say) while it is valid.
  std::optional<ProtectedReadSessions::Entry>
  currentReadSession(const ProtectedReadSessions::Entry& lease) const;
  // The card's valid lease at once, or one after an authentication; completes once.
  void withProtectedReadSession(const std::string& id, const std::string& reason,
                                ReadSessionCompletion completion);
  // Fills in the public title of an older protected card from its sealed content;
  // whether it changed. A failure to save only tells the page.
  bool refreshProtectedTitle(const std::string& id, const SecretBytes& key, bool publish);
  void registerReadSheet(const std::shared_ptr<Sheet>& sheet,
                         const ProtectedReadSessions::Entry* session);
  // False when a revocation already ended the sheet: its answer is to be ignored.
  bool removeReadSheet(const std::shared_ptr<Sheet>& sheet,
                       const ProtectedReadSessions::Entry* session);
  std::uint64_t readRequestGeneration(std::string_view cardID) const;
  void advanceReadRequestGeneration(const std::string& cardID);

  // protection/reveal.cpp: "revealProtectedCard" and "revealAllProtectedCards",
  // whose records carry exactly id, type, title, value, leaseID, remainingMs and
  // expiresAt.
  void revealProtectedCard(const std::string& id, const ReplyCallback& reply);
  void revealAllProtectedCards(const ReplyCallback& reply);
  Json protectedReadResponse(const Json& card, const ProtectedReadSessions::Entry& session) const;
  Json protectedReadFields(const Json& card, const ProtectedReadSessions::Entry& session) const;
  std::vector<ProtectedReadSessions::BatchCard> protectedBatchCards() const;

  // protection/migration_offer.cpp: an alert sheet on the panel offering to convert
  // older protected data, which an authentication does on the way to the key.
  void offerProtectedMigration();
  // The store holds legacy protected cards or an older recovery backup.
  bool needsMigrationOffer() const;

  // protection/protected_card_command.cpp: "protectedCard" ({"id", "action": "view" or
  // "edit"}): the card read under its lease and shown in a card window; true once
  // a window opened.
  void protectedCardCommand(const Json& payload, const ReplyCallback& reply);

  // protection/protected_clipboard.cpp: protected text on the pasteboard, marked
  // concealed and transient, for at most 30 seconds: under a read lease for what is
  // left of it, else 30 seconds. True when the pasteboard took it (nothing is
  // recorded otherwise). A copy is withdrawn only while the pasteboard still holds
  // exactly it.
  bool copyProtected(const std::string& text, const ProtectedReadSessions::Entry* session);
  bool copyProtected(const std::string& text, std::optional<std::string> leaseID, double lifetime);
  void clearProtectedClipboard();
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

  // Card commands. Each answers through `reply` exactly once, with the sanitized
  // state after a published change or with the error text; all need a loaded store.
  // cards/save_card.cpp: a new or edited card from the page ({"card": {...}}).
  void saveCard(const Json& payload, const ReplyCallback& reply);
  // The protected path: after the authentication, with the staged file taken now.
  void saveProtectedCard(Json card, std::optional<std::string> stagedID,
                         const ReplyCallback& reply);
  // cards/pin_reorder_delete.cpp: {"id", "pinned"}; {"ids"} of every card in the new
  // order; {"ids"} of 1 to 1,000 cards to delete.
  void setCardPinned(const Json& payload, const ReplyCallback& reply);
  void reorderCards(const Json& payload, const ReplyCallback& reply);
  void deleteCards(const Json& payload, const ReplyCallback& reply);
  // cards/card_groups_command.cpp: creates, renames or deletes a group, or moves
  // cards, while the panel is in front and nothing else is in progress.
  void cardGroups(const Json& payload, const ReplyCallback& reply);
  // cards/copy_card.cpp: puts a memo on the pasteboard ({"id"}, or with
  // "selection" and "leaseID" for part of a revealed protected memo). `sourceValid`
  // tells, after a wait, whether whoever asked still exists. Answers a Boolean.
  void copyCard(const Json& payload, const std::function<bool()>& sourceValid,
                const ReplyCallback& reply);
  // The protected forms' last step: the memo opened with the lease's key, cut and
  // copied while the lease and whoever asked still stand.
  void copyUnderLease(const Json& payload, const ProtectedReadSessions::Entry& lease,
                      const std::function<bool()>& sourceValid, const ReplyCallback& reply);
  // Writes plain text to the general pasteboard as the application's own copy;
  // whether the desktop took it.
  bool copyPlainText(const std::string& text);

  // cardlist/native_cards_mode.cpp
  static bool nativeCardsMode(const Json* settings);
  bool usesNativeCards() const;
  // cardlist/native_cards_glue.cpp: the list in the panel, the layout handshake
  // with the page ("quovin-native-layout", "nativeCardsLayout") and the refresh,
  // which ends with "quovin-native-cards-state".
  void installNativeCards();
  void requestNativeCardsLayout();
  void receiveNativeCardsLayout(const Json& payload, const ReplyCallback& reply);
  void refreshNativeCards();
  // Forgets revealed values and masks and wipes the list, for a lock.
  void clearNativeCardsContent();
  std::set<std::string> nativeCardsPendingIDs() const;
  void markNativeCardPending(const std::string& id);
  void unmarkNativeCardPending(const std::string& id);
  // cardlist/native_card_actions.cpp: what the list's buttons do, and
  // "nativeCardsAction" ({"action": "lockAll" or "unlockAll"}).
  void performNativeCardAction(const NativeCardAction& action);
  void nativeCardsHeaderAction(const Json& payload, const ReplyCallback& reply);
  // The group menu's choice: {"ids", "groupID", "epoch"}.
  void nativeGroupChosen(const Json& choice);
  // cardlist/native_ordinary_editors.cpp: new and ordinary cards edited in card
  // windows opened from the list.
  void presentNativeOrdinaryEditor(const Json& card, bool isNew);
  void closeNativeOrdinaryEditors();
  void reconcileNativeOrdinaryEditors();

  // companions/clipboard_capture_controller.cpp: the history takes what the user
  // copies while capture is on. The poll runs twice a second from the launch;
  // configuring brings the observer in line with the stored switch and the pause.
  void installClipboardCapture();
  void stopClipboardCapture(); // for the quit: the poll ends
  void configureClipboardCapture();
  void pollClipboardCapture();
  void resumeClipboardCapture();
  void capturableClipboardText(ClipboardTextCompletion completion);
  // companions/clipboard_commands.cpp: "clipboardHistory" ({"action": "capture",
  // "remove", "clear" or "setEnabled", ...}): the sanitized state, or
  // {"requiresReplacement": true} when a full history would have to drop a clip.
  void clipboardHistoryCommand(const Json& payload, const ReplyCallback& reply);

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

  // companions/
  void clipboardContentsArrived(const PasteboardContents& contents);
  void captureClipboardText(const std::string& text);
  void changeClipboardHistory(const Json& payload, const std::optional<std::string>& clipboardText,
                              const ReplyCallback& reply);

  // protection/authentication.cpp
  void evaluationReplied(const std::shared_ptr<AuthenticationRequest>& request, bool success,
                         std::optional<Failure> error);
  void readProtectionKey(const std::shared_ptr<AuthenticationRequest>& request);
  void finishAuthentication(bool windowAvailable, KeyResult result);

  std::shared_ptr<AppDelegate> alive_;
  Platform platform_;
  StoreState store_;
  ShellState shell_;
  CompanionState companions_;
  UpdateState updates_;
  ProtectionState protection_;
  WindowsState windows_;
  FilesState files_;
  NativeCardsState nativeCards_;
  BridgeRoutes routes_;
  PublicationListeners publicationListeners_;
};

} // namespace zindle
