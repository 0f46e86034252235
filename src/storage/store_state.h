// What the running application holds of its storage: the folder, this process's
// hold on it, the serial queue every disk job runs on, the vault and, after a
// successful launch, the card store. Owned by the application; the subsystems'
// controllers take it by reference and find the store present or not.
#pragma once

#include "platform/serial_queue.h"
#include "storage/card_store.h"
#include "storage/storage_lock.h"
#include "storage/store_writes.h"
#include "storage/vault.h"

#include <filesystem>
#include <memory>

namespace zindle {

inline constexpr const char* kStorageQueueLabel = "local.tindlebox.storage";
inline constexpr const char* kStorageFolderName = "Tindlebox";

struct StoreState {
  std::filesystem::path storage;     // the storage folder; the Vault creates it
  std::unique_ptr<StorageLock> lock; // this process's hold on the folder, for its life
  std::unique_ptr<SerialQueue> io;
  std::unique_ptr<Vault> vault;
  std::unique_ptr<CardStore> cards; // present after a successful launch
  // Where the platform turns a main loop: the vault's writes, run on `io`.
  std::unique_ptr<StoreWrites> writes;
};

// The store's state document, or an empty object while there is no store.
inline const Json& stateDocument(const StoreState& store) {
  static const Json empty = Json::object();
  return store.cards ? store.cards->state() : empty;
}

} // namespace zindle
