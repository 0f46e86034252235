#include "app/app_delegate.h"

#include "app/cards_host.h"
#include "base/uuid.h"
#include "protection/authentication_request.h"

namespace zindle {

AppDelegate::AppDelegate(Platform platform)
    : alive_(this, [](AppDelegate*) {}), platform_(std::move(platform)) {
  store_.storage = platform_.folders.dataHome() / kStorageFolderName;
  store_.io = platform_.makeSerialQueue(kStorageQueueLabel);
  shell_.stateEpoch = makeUuid();
  shell_.interfaceSounds = std::make_unique<InterfaceSounds>(
      InterfaceSounds::fileLoader(platform_.soundClips, platform_.bundle.resourcesDirectory()));
  const ProtectionPlatform protectionPlatform{
      platform_.application, platform_.mainQueue,     platform_.scheduler,  platform_.clock,
      platform_.keychain,    platform_.authenticator, platform_.pasteboard, platform_.sheets};
  const auto accessGate = std::make_shared<AccessGate>(platform_.clock);
  protectionHost_ = std::make_unique<ProtectionHost>(*this);
  readAccess_ =
      std::make_unique<ReadAccess>(protectionPlatform, store_, accessGate, *protectionHost_);
  protection_ = std::make_unique<ProtectionController>(protectionPlatform, store_, accessGate,
                                                       *readAccess_, *protectionHost_);
  cardsHost_ = std::make_unique<CardsHost>(*this);
  cards_ = std::make_unique<CardsController>(platform_.application, platform_.clock,
                                             platform_.pasteboard, store_, *cardsHost_);
}

AppDelegate::~AppDelegate() {
  // Answers still owed to the page find the controller gone from here on.
  alive_.reset();
  // And the card commands' answers with it.
  cards_.reset();
  platform_.systemEvents.stop();
  windows_.cardWindows.closeAll();
  // A pending request ends unanswered: its dialog closes, and its later replies
  // find nobody.
  if (const auto& request = protection_->state().authentication)
    request->context->invalidate();
  // Storage work still queued may use the store; it finishes before the store goes.
  if (store_.io) {
    platform_.mainQueue.beginQuitDrain();
    store_.io->drain();
  }
}

const Json& AppDelegate::state() const {
  static const Json empty = Json::object();
  return store_.cards ? store_.cards->state() : empty;
}

std::string AppDelegate::vaultKeyService() const {
  return zindle::vaultKeyService(platform_.bundle.identifier());
}

} // namespace zindle
