// AppDelegate is Zindle's one application controller. It owns every long-lived
// object, receives the application's life events and carries the operations of the
// subsystems as member functions, each defined in its subsystem's folder. Its fields
// are grouped into one state struct per subsystem; all of them belong to the main
// thread, and only work placed on `io` runs elsewhere. Everything the operating
// system provides comes in through the Platform bundle.
#pragma once

#include "base/json.h"
#include "platform/application.h"
#include "platform/platform.h"
#include "platform/serial_queue.h"
#include "storage/card_store.h"
#include "storage/vault.h"

#include <filesystem>
#include <memory>
#include <string>

namespace zindle {

inline constexpr const char* kStorageQueueLabel = "local.tindlebox.storage";
inline constexpr const char* kStorageFolderName = "Tindlebox";
inline constexpr const char* kAlertTitle = "Zindle";
inline constexpr double kInitialLayoutBaseWidth = 462.0;

class AppDelegate final : public ApplicationDelegate {
public:
  // Card storage.
  struct StoreState {
    std::filesystem::path storage; // the storage folder; the Vault creates it
    std::unique_ptr<SerialQueue> io;
    std::unique_ptr<Vault> vault;
    std::unique_ptr<CardStore> cards; // present after a successful launch
  };

  // Application shell and web bridge.
  struct ShellState {
    bool loadFailed = false;
    std::string stateEpoch; // renewed only when the whole store is replaced
    double layoutBaseWidth = kInitialLayoutBaseWidth;
  };

  // Opens no file and shows nothing; the only query is the data folder's location.
  explicit AppDelegate(Platform platform);
  ~AppDelegate() override;
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  const Platform& platform() const { return platform_; }
  const StoreState& store() const { return store_; }
  const ShellState& shell() const { return shell_; }
  SerialQueue& io() { return *store_.io; }

  // The store's state document, or an empty object while there is no store.
  const Json& state() const;

  // The keychain service of the storage key, from the bundle identifier.
  std::string vaultKeyService() const;

  // app/launch.cpp
  void applicationDidFinishLaunching() override;
  void errorAlert(const std::string& text);

private:
  bool openStore();

  Platform platform_;
  StoreState store_;
  ShellState shell_;
};

} // namespace zindle
