#include "app/app_delegate.h"

#include "app/card_windows_host.h"
#include "app/files_host.h"
#include "base/uuid.h"
#include "protection/authentication_request.h"

namespace zindle {

AppDelegate::AppDelegate(Platform platform)
    : alive_(this, [](AppDelegate*) {}), platform_(std::move(platform)),
      cardWindowsHost_(std::make_unique<CardWindowsHost>(*this)),
      cardWindowsController_(std::make_unique<CardWindowsController>(
          CardWindowServices{platform_.scheduler, platform_.clock, platform_.cardWindowViews,
                             platform_.mediaDecoder, platform_.sheets},
          platform_.application, store_, *cardWindowsHost_)),
      windows_(cardWindowsController_->state()), filesHost_(std::make_unique<FilesHost>(*this)),
      filesController_(std::make_unique<FilesController>(
          FilesPlatform{platform_.application, platform_.mainQueue, platform_.scheduler,
                        platform_.clock, platform_.folders, platform_.fileSystem,
                        platform_.workspace, platform_.sheets, platform_.mediaDecoder},
          store_, *filesHost_)),
      files_(filesController_->state()) {
  store_.storage = platform_.folders.dataHome() / kStorageFolderName;
  store_.io = platform_.makeSerialQueue(kStorageQueueLabel);
  shell_.stateEpoch = makeUuid();
  shell_.interfaceSounds = std::make_unique<InterfaceSounds>(
      InterfaceSounds::fileLoader(platform_.soundClips, platform_.bundle.resourcesDirectory()));
  protection_.accessGate = std::make_shared<AccessGate>(platform_.clock);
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
