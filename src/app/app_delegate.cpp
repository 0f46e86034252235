/*
 * Wires the whole application together in one constructor and takes it apart in the destructor.
 * Storage comes first, then the panel, then protection, whose read access is handed to files,
 * cards, card windows, the native list and companions, so the construction order is also the
 * dependency order. Observers, routes and listeners are connected last, once every controller
 * exists. Teardown first cuts off late callbacks and outside events, then closes windows, and
 * finally drains the storage queue before the members are destroyed.
 */
#include "app/app_delegate.h"

#include "app/card_windows_host.h"
#include "app/cards_host.h"
#include "app/companions_host.h"
#include "app/files_host.h"
#include "app/legacy_import_action.h"
#include "app/native_cards_host.h"
#include "app/panel_host.h"
#include "app/protection_host.h"
#include "app/publication_listeners.h"
#include "app/quit_handshake.h"
#include "app/routes.h"
#include "app/system_events.h"
#include "app/update_host.h"
#include "launcher/launcher_controller.h"
#include "protection/protection_controller.h"

namespace zindle {

// The shared pointer's deleter does nothing, so `alive_` owns no object: it exists only so that
// weak references can tell whether the delegate is still there. It must be set before the body
// runs, because `weakSelf()` is already passed to controllers there. `platform` is moved from
// here, so the body reads only `platform_`.
AppDelegate::AppDelegate(Platform platform)
    : alive_(this, [](AppDelegate*) {}), platform_(std::move(platform)) {
  store_.storage = platform_.folders.dataHome() / kStorageFolderName;
  store_.io = platform_.makeSerialQueue(kStorageQueueLabel);
  // The background form dereferences `store_.io`, so the queue has to be made first. Without
  // background writes the object is default-made and is given no queue at all.
  store_.writes = platform_.backgroundStoreWrites
                      ? std::make_unique<StoreWrites>(platform_.mainQueue, *store_.io)
                      : std::make_unique<StoreWrites>();
  // Each host receives the root while it is only partly built. Until the constructor has passed a
  // controller's line, the accessor for it would dereference a null pointer, so a host must not
  // reach for later controllers while being made.
  panelHost_ = std::make_unique<PanelHost>(*this);
  // The routes and listeners passed here are still empty; they are filled at the end of the
  // constructor, when the controllers they lead to exist.
  panel_ = std::make_unique<PanelController>(
      PanelController::Services{platform_.webViews, platform_.panelWindows, platform_.bundle,
                                platform_.workspace, platform_.clock, platform_.mainQueue},
      store_, routes_, publicationListeners_, *panelHost_);
  const ProtectionPlatform protectionPlatform{
      platform_.application, platform_.mainQueue, platform_.scheduler,
      platform_.clock,       platform_.keychain,  platform_.authenticator,
      platform_.pasteboard,  platform_.sheets,    platform_.bundle};
  // The local share ends with the constructor, so the gate lives on only through the shares kept
  // by whoever received it.
  const auto accessGate = std::make_shared<AccessGate>(platform_.clock);
  protectionHost_ = std::make_unique<ProtectionHost>(*this);
  // No observer is registered yet at this point. The three that listen are added below, after they
  // have been made.
  protection_ = std::make_unique<ProtectionController>(
      protectionPlatform, store_, accessGate, *panel_, protectedObservers_, *protectionHost_);
  filesHost_ = std::make_unique<FilesHost>(*this);
  filesController_ = std::make_unique<FilesController>(
      FilesPlatform{platform_.application, platform_.mainQueue, platform_.scheduler,
                    platform_.clock, platform_.folders, platform_.fileSystem, platform_.workspace,
                    platform_.sheets, platform_.mediaDecoder},
      store_, *panel_, protection_->reads(), *protection_, weakSelf(), *filesHost_);
  cardsHost_ = std::make_unique<CardsHost>(*this);
  cards_ = std::make_unique<CardsController>(
      platform_.application, platform_.clock, platform_.pasteboard, store_, *panel_,
      protection_->reads(), *protection_, *filesController_, *cardsHost_);
  cardWindowsHost_ = std::make_unique<CardWindowsHost>(*this);
  cardWindowsController_ = std::make_unique<CardWindowsController>(
      CardWindowServices{platform_.scheduler, platform_.clock, platform_.cardWindowViews,
                         platform_.mediaDecoder, platform_.sheets},
      platform_.application, store_, *panel_, *protection_, protection_->reads(), *filesController_,
      *cards_, weakSelf(), *cardWindowsHost_);
  nativeCardsHost_ = std::make_unique<NativeCardsHost>(*this);
  nativeCards_ = std::make_unique<NativeCardsController>(
      NativeCardsController::Services{platform_.application, platform_.scheduler, platform_.sheets,
                                      platform_.nativeCardsSurfaces, platform_.textMeasurer},
      store_, *panel_, protection_->reads(), *protection_, *filesController_, *cards_,
      *cardWindowsController_, *nativeCardsHost_);
  companionsHost_ = std::make_unique<CompanionsHost>(*this);
  companions_ = std::make_unique<CompanionsController>(
      CompanionsController::Services{
          .notifications = platform_.notifications,
          .clock = platform_.clock,
          .scheduler = platform_.scheduler,
          .mainQueue = platform_.mainQueue,
          .defaults = platform_.defaults,
          .pasteboard = platform_.pasteboard,
          .application = platform_.application,
          .exchangeRatesHttp = platform_.exchangeRatesHttp,
      },
      store_, *panel_, protection_->reads(), *protection_, *companionsHost_);
  // The status menu is still in its default state here, since `makeMenu` has not run.
  launcher_ = std::make_unique<LauncherController>(
      LauncherController::Services{
          .scheduler = platform_.scheduler,
          .clock = platform_.clock,
          .defaults = platform_.defaults,
          .screens = platform_.screens,
          .launcherWindows = platform_.launcherWindows,
          .menus = platform_.menus,
          .bundle = platform_.bundle,
          .soundClips = platform_.soundClips,
      },
      store_, *panel_, shell_.statusMenu);
  updateHost_ = std::make_unique<UpdateHost>(*this);
  updates_ = std::make_unique<UpdateService>(
      ZindleUpdater::Services{
          .platform =
              UpdatePlatform{
                  .http = platform_.http,
                  .appcast = platform_.appcast,
                  .alerts = platform_.alerts,
                  .scheduler = platform_.scheduler,
                  .mainQueue = platform_.mainQueue,
                  .defaults = platform_.defaults,
                  .bundle = platform_.bundle,
                  .folders = platform_.folders,
                  .workspace = platform_.workspace,
                  .application = platform_.application,
              },
          .makeSerialQueue = platform_.makeSerialQueue,
      },
      platform_.makeUpdateController, shell_.mainMenu, shell_.statusMenu, *updateHost_);
  // These last three helpers take the root itself, and by now every controller they could ask for
  // through it has been made.
  quitHandshake_ = std::make_unique<QuitHandshake>(*this);
  systemEvents_ = std::make_unique<SystemEventsHandler>(*this);
  legacyImport_ = std::make_unique<LegacyImportAction>(*this, store_);
  // The files' lock follows the windows', as the staged files go after the
  // protected windows close.
  protectedObserverRegistrations_.push_back(protectedObservers_.add(*nativeCards_));
  protectedObserverRegistrations_.push_back(protectedObservers_.add(*cardWindowsController_));
  protectedObserverRegistrations_.push_back(protectedObservers_.add(*filesController_));
  // Kept to the end because both calls take the whole root and fill tables the panel was given
  // earlier.
  addBridgeRoutes(*this, routes_);
  addPublicationListeners(*this, publicationListeners_);
}

// The body runs while every member still exists; the members are destroyed only afterwards, in
// reverse order of declaration. The steps here therefore may still call controllers, and whatever
// needs several of them alive at once has to happen here.
AppDelegate::~AppDelegate() {
  // Answers still owed to the page find the controller gone from here on.
  alive_.reset();
  // And the card commands' answers with it.
  cards_->abandonAnswers();
  // Stopped before the windows close, so that a sleep or screen lock event does not arrive in the
  // middle of the teardown.
  platform_.systemEvents.stop();
  // Closing now, rather than in the controller's own destruction, lets the windows go while the
  // native list, companions and other later members are still alive.
  cardWindowsController_->closeAllWindows();
  // A pending request ends unanswered: its dialog closes, and its later replies
  // find nobody.
  protection_->abandonAuthentication();
  // Work that waits for a write, and the landing of one in flight, would find the
  // controllers gone.
  store_.writes.reset();
  // Storage work still queued may use the store; it finishes before the store goes.
  if (store_.io) {
    // The main queue is told before `drain()` starts, so it is already in its quitting mode while
    // the remaining storage jobs finish.
    platform_.mainQueue.beginQuitDrain();
    store_.io->drain();
  }
}

// Valid only once `protection_` has been made, as it is dereferenced without a check.
ReadAccess& AppDelegate::readAccess() const {
  return protection_->reads();
}

const Json& AppDelegate::state() const {
  return stateDocument(store_);
}

// The `zindle::` qualifier is needed: unqualified, the name would find this member, which takes no
// argument, and hide the namespace's function.
std::string AppDelegate::vaultKeyService() const {
  return zindle::vaultKeyService(platform_.bundle.identifier());
}

} // namespace zindle
