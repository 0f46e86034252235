#include "app/app_delegate.h"

#include "app/publication_listeners.h"
#include "app/routes.h"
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
  protection_.accessGate = std::make_shared<AccessGate>(platform_.clock);
  addBridgeRoutes(*this, routes_);
  addPublicationListeners(*this, publicationListeners_);
}

AppDelegate::~AppDelegate() {
  // Answers still owed to the page find the controller gone from here on.
  alive_.reset();
  platform_.systemEvents.stop();
  windows_.cardWindows.closeAll();
  // A pending request ends unanswered: its dialog closes, and its later replies
  // find nobody.
  if (protection_.authentication)
    protection_.authentication->context->invalidate();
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
