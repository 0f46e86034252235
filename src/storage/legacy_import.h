// LegacyImporter brings the cards of an older storage folder into an empty store.
// The chosen folder is only read: a `state.vault` and `<fileID>.file` attachments
// sealed under the release build's storage key, whose document may still hold
// legacy protected cards. `read` checks the folder and opens every file it names,
// keeping none of the attachments; `write` then re-seals them one at a time into
// the storage folder and saves the legacy document as the store's. Before the
// first of those writes the current document is saved with the new attachments
// listed for cleanup, so a process that dies midway leaves no file unlisted; a
// failure removes what was written and saves the current document back. Files are
// read through the storage folder's FileSystem seam, regular files only and never
// past their limit. No user interface; main thread only, but for `write`.
#pragma once

#include "base/failure.h"
#include "base/secret_bytes.h"
#include "storage/card_store.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class Keychain;

inline constexpr std::size_t kMaxLegacyStateBytes = 10'001'000;
inline constexpr std::size_t kMaxLegacyFileBytes = 20'001'000;
inline constexpr std::size_t kMaxLegacyRecords = 1'000;

class LegacyImporter {
public:
  // What `write` saved. `unsynced` is set when the folder could not be synchronized
  // after the final save: the import stands, only its durability is unknown.
  struct Outcome {
    StateDocument document;
    std::optional<Failure> unsynced;
  };

  // Imports into `store`, through its vault; the key of the older folder comes
  // from `keychain`.
  LegacyImporter(CardStore& store, Keychain& keychain);
  ~LegacyImporter();
  LegacyImporter(const LegacyImporter&) = delete;
  LegacyImporter& operator=(const LegacyImporter&) = delete;

  // Refuses, with `cardsText` when `store` holds a card, unless it is empty: no
  // group, calendar entry, todo, bookmark, clip or migration backup either, and a
  // card list that reads as what it holds.
  static void requireEmptyStore(const CardStore& store, const std::string& cardsText);

  // Checks the folder at `chosen` and everything in it that the import will use.
  void read(const std::filesystem::path& chosen);

  // Writes the attachments and saves the legacy document, with the store's
  // retired lists added, as `state.vault`; all of it or, after a failure, none.
  // The caller replaces the store with one over the outcome's document. The disk
  // part of a store write, for the storage queue: it reads the store's document
  // and changes nothing of the store's memory. Where a failure could not take
  // back everything, the document the folder then holds for the store is kept
  // for `keepLeftover`.
  Outcome write();
  // After a failed `write`, on the main thread: the store takes as its own what the
  // folder holds for it, when that is not what it holds already.
  void keepLeftover();

  // The legacy document as read; empty before `read` and after `write`.
  const StateDocument& document() const { return document_; }

private:
  std::filesystem::path normalized(const std::filesystem::path& path) const;
  // The sealed bytes, valid until the next read.
  std::span<const std::uint8_t> readFile(std::string_view name, std::size_t maximum);
  SecretBytes openFile(std::string_view name, std::size_t maximum);
  void checkRecords();
  void writeAttachment(const std::string& name, const std::vector<std::string>& retiredBefore,
                       std::vector<std::string>& written);
  void rollback(const StateDocument& original, const StateDocument* marked,
                const std::vector<std::string>& written);

  CardStore& store_;
  Keychain& keychain_;
  std::filesystem::path folder_;
  SecretBytes key_;
  StateDocument document_;
  // Every "<fileID>.file" the legacy cards name, each once, in the order first named.
  std::vector<std::string> attachments_;
  // Reused from file to file: fresh pages for each would cost more than the reading.
  Bytes readBuffer_;
  std::optional<StateDocument> leftover_;
};

} // namespace zindle
