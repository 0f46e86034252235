// Vault is the storage folder. It turns storage names into paths under strict
// rules, writes files atomically and durably, seals and opens them with AES-GCM
// under the storage key, and loads and saves the state document as `state.vault`.
// Every file of the folder is written through it; callers only remove files. Its
// writes run on the caller's thread; once made it holds nothing that changes, so
// the store's writes on the storage queue and reads on the main thread share it.
#pragma once

#include "base/crypto.h"
#include "base/failure.h"
#include "base/json.h"
#include "base/secret_bytes.h"
#include "platform/file_system.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zindle {

class Keychain;

inline constexpr std::size_t kMaxStateBytes = 10'000'000;
inline constexpr const char* kVaultKeyAccount = "vault-key-v1";
inline constexpr const char* kReleaseKeyService = "local.tindlebox.mac";
inline constexpr const char* kDevelopmentKeyService = "local.tindlebox.mac.development";

// Thrown when a write reached its name but the folder could not be synchronized
// afterwards: the new content is in place, only its durability is unknown. Callers
// that keep memory in step with the folder treat the write as done and still report.
class UnsyncedWrite : public Failure {
public:
  explicit UnsyncedWrite(const Failure& cause) : Failure(cause) {}
};

class Vault {
public:
  // Opens (creating if needed) the folder and narrows it to 0700.
  Vault(std::filesystem::path directory, SecretBytes key, FileSystem& fs = FileSystem::system());

  // Makes the folder when it is missing (parents with the default mode) and narrows
  // it to 0700; anything but a directory there, a link included, is refused.
  static void prepareDirectory(const std::filesystem::path& directory, FileSystem& fs);

  // Reads the storage key of `service`, or creates it when it is missing and no
  // vault exists yet. An existing vault is never paired with a new key.
  static SecretBytes key(Keychain& keychain, const std::string& service, bool existingVault);

  // The user-facing error (base/failure.h).
  static Failure failure(std::string text) { return userFailure(std::move(text)); }

  static bool isStorageName(std::string_view name);

  std::filesystem::path fileURL(std::string_view name) const;
  void writeSealed(std::span<const std::uint8_t> bytes, std::string_view name);
  std::optional<Bytes> readSealed(std::string_view name) const;
  void write(std::span<const std::uint8_t> plaintext, std::string_view name);
  std::optional<Bytes> read(std::string_view name) const;
  void saveState(const Json& document);
  // Saves `text`, the JSON text of a state document, as saveState does.
  void saveStateText(std::string_view text);
  // The same for a text of `size` bytes that `produce` hands to its sink in pieces,
  // sealed and written as they come: no buffer of the whole text or of the whole
  // sealed box is made.
  using TextSink = std::function<void(std::string_view)>;
  void saveStateParts(std::size_t size, const std::function<void(const TextSink&)>& produce);
  Json loadState() const;

  // The document of an empty store.
  static Json defaultState();

  const std::filesystem::path& directory() const { return directory_; }
  const SecretBytes& storageKey() const { return key_; }
  FileSystem& fileSystem() const { return fs_; }

private:
  using ByteSink = std::function<void(std::span<const std::uint8_t>)>;
  // Writes what `fill` hands to its sink into a temporary, then puts it in place
  // as `name` durably.
  void writeDurably(std::string_view name, const std::function<void(const ByteSink&)>& fill);
  void syncDirectory();

  std::filesystem::path directory_;
  SecretBytes key_;
  FileSystem& fs_;
};

// The keychain service of the storage key for a bundle identifier.
std::string vaultKeyService(std::optional<std::string_view> bundleIdentifier);

} // namespace zindle
