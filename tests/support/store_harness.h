// A storage folder over a FaultyFileSystem with one CardStore on it, and what a
// test needs to seed the folder and compare it before and after an operation. The
// store writes in place, or, as the application has it, on a storage queue of its
// own thread, landing through a main queue that `complete` turns.
#pragma once

#include "platform/serial_queue.h"
#include "storage/card_store.h"
#include "storage/store_writes.h"
#include "support/faulty_file_system.h"
#include "support/manual_main_queue.h"
#include "support/temp_dir.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zindle::test {

enum class Writes { inPlace, onTheStorageQueue };
// Both, for the tests of faults: the application writes on the storage queue.
inline constexpr Writes kBothWays[] = {Writes::inPlace, Writes::onTheStorageQueue};

class StoreHarness {
public:
  explicit StoreHarness(Writes writes = Writes::inPlace);
  ~StoreHarness();

  // Saves `document` as state.vault and opens a new store on what loads back.
  CardStore& open(const Json& document);
  CardStore& store() { return *store_; }
  Vault& vault() { return *vault_; }
  FaultyFileSystem& fileSystem() { return fs_; }

  // Seals `content` into a new `<UUID>.file` and returns the UUID.
  std::string addAttachment(std::string_view content);
  bool exists(std::string_view name) const;
  // Every file of the folder, name to raw bytes.
  std::map<std::string, std::string> files() const;
  Json saved() const { return vault_->loadState(); }

  // Runs `mutation`, which hands the store's mutation the completion it is given,
  // until the completion is told; rethrows what it was told.
  void complete(const std::function<void(StoreDone done)>& mutation);

private:
  ManualMainQueue main_;
  std::unique_ptr<SerialQueue> io_;
  std::unique_ptr<StoreWrites> writes_;
  TempDir temp_;
  FaultyFileSystem fs_;
  std::unique_ptr<Vault> vault_;
  std::unique_ptr<CardStore> store_;
};

// Expects `action` to throw the user-facing failure with exactly `text`.
void expectUserFailure(const std::function<void()>& action, const std::string& text);

Bytes bytesOf(std::string_view text);

// A copy of a test's bytes for a save to take over.
std::optional<SecretBytes> owned(std::optional<std::span<const std::uint8_t>> bytes);

} // namespace zindle::test
