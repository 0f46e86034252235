#include "support/cards_kit.h"

#include "base/crypto.h"

namespace zindle::test {
namespace {

ProtectionPlatform protectionPlatform(const Platform& platform) {
  return {platform.application, platform.mainQueue,     platform.scheduler,  platform.clock,
          platform.keychain,    platform.authenticator, platform.pasteboard, platform.sheets};
}

StoreState storeOn(const Platform& platform, const Json& document) {
  StoreState store;
  store.storage = platform.folders.dataHome() / kStorageFolderName;
  store.io = platform.makeSerialQueue(kStorageQueueLabel);
  store.vault = std::make_unique<Vault>(store.storage, randomKey(), platform.fileSystem);
  store.vault->saveState(document);
  store.cards = std::make_unique<CardStore>(*store.vault, store.vault->loadState());
  return store;
}

} // namespace

CardsKitPanelHost::~CardsKitPanelHost() = default;
CardsKitReadHost::~CardsKitReadHost() = default;
CardsKitProtectionHost::~CardsKitProtectionHost() = default;
CardsKitFilesHost::~CardsKitFilesHost() = default;

PanelWindow* CardsKitReadHost::panelWindow() {
  return kit_.panel.window();
}

WebView* CardsKitReadHost::webView() {
  return kit_.panel.web();
}

void CardsKitReadHost::withProtectedKey(const std::string& reason, KeyCompletion completion) {
  kit_.protection.withProtectedKey(reason, std::move(completion));
}

bool CardsKitReadHost::authenticating() const {
  return kit_.protection.authenticating();
}

void CardsKitReadHost::publishState(bool replacingStore) {
  kit_.panel.publishState(replacingStore);
}

void CardsKitReadHost::jsEvent(std::string_view name, const Json& detail) {
  kit_.panel.jsEvent(name, detail);
}

PanelWindow* CardsKitProtectionHost::panelWindow() {
  return kit_.panel.window();
}

void CardsKitProtectionHost::publishState(bool replacingStore) {
  kit_.panel.publishState(replacingStore);
}

void CardsKitProtectionHost::jsEvent(std::string_view name, const Json& detail) {
  kit_.panel.jsEvent(name, detail);
}

void CardsKitProtectionHost::plainEvent(std::string_view name) {
  kit_.panel.plainEvent(name);
}

std::vector<std::string> CardsKitProtectionHost::clearPendingFiles() {
  return kit_.files.clearPendingFiles();
}

CardsKit::CardsKit(const Json& document, CardsController::Host& host)
    : platform(fakes.platform()), store(storeOn(platform, document)),
      panel(PanelController::Services{platform.webViews, platform.panelWindows, platform.bundle,
                                      platform.workspace, platform.clock, platform.mainQueue},
            store, routes, listeners, panelHost),
      accessGate(std::make_shared<AccessGate>(platform.clock)),
      reads(protectionPlatform(platform), store, accessGate, readHost),
      protection(protectionPlatform(platform), store, accessGate, reads, protectionHost),
      files(FilesPlatform{platform.application, platform.mainQueue, platform.scheduler,
                          platform.clock, platform.folders, platform.fileSystem, platform.workspace,
                          platform.sheets, platform.mediaDecoder},
            store, panel, reads, protection, lifetime, filesHost),
      cards(platform.application, platform.clock, platform.pasteboard, store, panel, reads,
            protection, files, host) {
  listeners.add([this](const CardStore&, bool) { ++publications; });
}

CardsKit::~CardsKit() {
  lifetime.reset();
  if (store.io)
    store.io->drain();
}

void CardsKit::showPanel() {
  panel.makeWindow();
  panel.showInfo();
  fakes.application.active = true;
}

} // namespace zindle::test
