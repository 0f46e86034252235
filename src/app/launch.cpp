#include "app/app_delegate.h"

#include "app/system_events.h"
#include "base/failure.h"
#include "bridge/panel_controller.h"
#include "companions/companions_controller.h"
#include "files/secure_export.h"
#include "launcher/launcher_controller.h"
#include "protection/protection_controller.h"
#include "update/install_layout.h"
#include "update/update_service.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <thread>

namespace zindle {
namespace {

// Whether anything is at `path`, links followed. Only "does not exist" counts as
// absent: a check that fails for any other reason may be hiding a vault, and a new
// key must never be made over data that could not be seen.
bool somethingExistsAt(FileSystem& fs, const std::filesystem::path& path) {
  ScopedFd fd(fs, fs.open(path, O_PATH | O_CLOEXEC, 0));
  if (fd.valid())
    return true;
  return errno != ENOENT;
}

} // namespace

void AppDelegate::applicationDidFinishLaunching() {
  if (!openStore())
    return;
  companions_->makeExchangeRates();

  launcher_->configureInterfaceSounds();
  makeMenu();
  panel_->makeWindow();
  launcher_->makeOrb();
  companions_->makeNotificationCenter();
  companions_->restoreTimer();
  companions_->installClipboardCapture();
  // Then the due-reminder timer.
  companions_->startAlertTimer();
  platform_.systemEvents.start(*systemEvents_);
  panel_->showInfo();
  // This version has started: in an installed layout the one it replaced goes.
  if (const auto layout = InstallLayout::of(platform_.bundle.executable()))
    confirmInstalledStart(*layout);
  updates_->appUpdater().start();
  // Last, a turn later, the offer to convert older protected data.
  if (protection_->needsMigrationOffer())
    platform_.mainQueue.async([weak = weakSelf()] {
      if (const auto self = weak.lock())
        self->protection().offerProtectedMigration();
    });
}

bool AppDelegate::openStore() {
  std::unique_ptr<CardStore> cards;
  // First of all, since nothing of it depends on the store: the web engine and its
  // process start while the store's lock and key are taken and the store is read.
  panel_->prepareWebEngine();
  try {
    // Before anything of the store is read: a second process over the folder stops
    // here, so it can neither read a document that is about to change nor save over
    // it.
    store_.lock = StorageLock::take(store_.storage, platform_.fileSystem);
    if (!store_.lock)
      throw userFailure(kAlreadyRunningText);
    const std::string service = vaultKeyService();
    const bool existingVault =
        somethingExistsAt(platform_.fileSystem, store_.storage / "state.vault");
    SecretBytes key = Vault::key(platform_.keychain, service, existingVault);
    store_.vault = std::make_unique<Vault>(store_.storage, std::move(key), platform_.fileSystem);
    // The document is read, and the page's first state text made, while the web
    // engine's process starts, the main loop turning for it: with many cards both
    // take a good part of the start. Nothing else touches the vault or the
    // store until the reader is done, and the application tells what arrives
    // meanwhile (a start again, a quit request) once it is.
    std::promise<std::unique_ptr<CardStore>> read;
    std::future<std::unique_ptr<CardStore>> reading = read.get_future();
    const std::jthread reader([&read, vault = store_.vault.get(), writes = store_.writes.get(),
                               &main = platform_.mainQueue] {
      try {
        auto store = std::make_unique<CardStore>(*vault, vault->loadState(), writes);
        store->sanitizedStateText();
        read.set_value(std::move(store));
      } catch (...) {
        read.set_exception(std::current_exception());
      }
      main.wake();
    });
    struct HeldEvents {
      Application& application;
      explicit HeldEvents(Application& a) : application(a) { application.holdEvents(true); }
      ~HeldEvents() { application.holdEvents(false); }
    } held(platform_.application);
    platform_.mainQueue.runUntil([&reading] {
      return reading.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    cards = reading.get();
  } catch (...) {
    panel_->setLoadFailed();
    // Shown before the end, which it would not outlive as a later alert.
    platform_.alerts.showModal(kAlertTitle, errorText(std::current_exception()));
    platform_.application.terminate();
    return false;
  }
  store_.cards = std::move(cards);
  // A save loop that was killed leaves files behind that nothing names; nothing
  // else writes to the folder yet, and what changes the store waits behind it.
  store_.cards->retiredFiles().sweepLeftovers();
  // An export killed while staging left its plain copy beside where it was going.
  // Queued ahead of any export, off the main thread in case that folder is slow.
  io().async(
      [&fs = platform_.fileSystem, records = store_.storage / SecureExport::recordFolderName] {
        SecureExport::sweepStaging(records, fs);
      });
  return true;
}

void AppDelegate::errorAlert(const std::string& text) {
  // In a turn of its own: a modal alert turns a loop of its own until it is
  // dismissed, which must never hold the turn that reports (a landing of the
  // store's writes, work that holds the store).
  platform_.mainQueue.async([weak = weakSelf(), text] {
    if (const auto self = weak.lock())
      self->platform_.alerts.showModal(kAlertTitle, text);
  });
}

} // namespace zindle
