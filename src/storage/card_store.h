// CardStore is the card and group database over the state document. It is the only
// writer of card and group records; every mutation checks its input and computes a
// whole new document on the main thread, has it saved through its StoreWrites (the
// seal and the durable write off the main thread where there is a storage queue),
// and adopts it only once it is saved, so memory and disk never disagree. Stored records are read
// tolerantly (a missing or mistyped key reads as its default) and validated strictly when written
// (storage/card_rules.h). The public card and the sanitized state are all that ever leaves it:
// stored-only keys and the content of protected cards never do. Files it gives up are recorded in
// the saved document and removed afterwards by a best-effort pass (`retiredFiles()`)
// that leaves `cleanupWarning` set while anything is left. A protected card keeps
// only a placeholder record in the document; its content lies in an envelope that
// `protectedCards()` seals and opens with the protection key, which every protected
// operation takes as an argument and the store never keeps. Main thread only.
//
// A mutation tells its `done` once how it ended: after the adoption and whatever
// follows it, or at once when it was refused. Given no `done`, it throws a failure
// that is known when it returns, as every failure is where writes run in place.
#pragma once

#include "base/crypto.h"
#include "base/json.h"
#include "base/secret_bytes.h"
#include "storage/card_record.h"
#include "storage/protected_cards.h"
#include "storage/retired_files.h"
#include "storage/store_writes.h"
#include "storage/vault.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zindle {

class CardStore {
public:
  using ByteSpan = std::span<const std::uint8_t>;

  // The public card of an ordinary file card and its decrypted attachment.
  struct AttachmentRead {
    Json card;
    Bytes data;
  };

  // The keys of `privateContent` that hold page and tool preferences; the store
  // copies their values without looking inside.
  static inline const std::set<std::string, std::less<>> preferenceKeys = {
      "calendar",
      "bookmarks",
      "todos",
      "timer",
      "settings",
      "clips",
      "clipboardAutoCapture",
      "clipboardRevision",
      "activeTool",
      "railExpanded",
      "designVersion",
      "radius",
      "spacing",
      "orderMode",
  };

  // Keeps the document exactly as loaded: nothing is validated, repaired or written.
  // Saves go through `writes`, or, without it, run in place.
  CardStore(Vault& vault, StateDocument state, StoreWrites* writes = nullptr);

  Vault& vault() const { return vault_; }
  StoreWrites& writes() const { return writes_; }
  const StateDocument& state() const { return state_; }
  // Differs after every change of the document, and between any two stores of this
  // process: readers of the state compare it to skip work on what did not change.
  std::uint64_t changeStamp() const { return changeStamp_; }
  const std::optional<std::string>& cleanupWarning() const { return cleanupWarning_; }

  // The valid groups in stored order, names normalized; of repeated ids only the first.
  std::vector<CardGroup> groups() const;

  // What the web front end and the native card list receive: {"privateContent":
  // {preference keys as stored, cardGroups, items (public cards), order, pins}}.
  Json sanitizedState() const;

  // The sanitized state's JSON text, made once per change of the document from
  // each card's public text, which is kept until its record or the valid groups
  // change, and how deep it nests (exact near kMaxJsonDepth, an upper bound far
  // below it). Null when the state cannot be written as JSON.
  struct SanitizedText {
    std::string text;
    std::size_t depth = 0;
  };
  const SanitizedText* sanitizedStateText() const;
  // Frees the sanitized text, which a full store holds at the size of its document;
  // the next call joins it again from the kept card texts.
  void releaseSanitizedText() const;

  // The public card of the first record whose id equals `id`, or nothing.
  std::optional<Json> card(std::string_view id) const;

  // Inserts or replaces an ordinary card. A file card takes the given bytes as a new
  // attachment, or keeps the stored one when none are given.
  void upsertUnprotected(const Json& card, std::optional<SecretBytes> attachment = std::nullopt,
                         std::optional<ByteSpan> sourceBookmark = std::nullopt,
                         StoreDone done = nullptr);

  // Deletes the named cards. Protected cards, and a document that still holds a
  // migration backup, need the protection key (`key`, 32 bytes) and are refused
  // without it; with it each protected card's envelope must open and agree with
  // its card first, and the backup is verified and retired in the same save.
  void deleteCards(const std::vector<std::string>& ids, const SecretBytes* key = nullptr,
                   StoreDone done = nullptr);

  void setPinned(std::string_view id, bool value, StoreDone done = nullptr);

  // `ids` must be a permutation of every stored card id.
  void reorder(const std::vector<std::string>& ids, StoreDone done = nullptr);

  // Stores the preference keys of `preferences` (or of its "privateContent"
  // dictionary); every other key is ignored and nothing is removed.
  void savePreferences(const Json& preferences, StoreDone done = nullptr);

  AttachmentRead readAttachment(std::string_view id) const;

  // Creates, renames or deletes a group, or moves cards between groups, as the
  // "cardGroups" command payload asks: {"action": "create", "name"},
  // {"action": "rename", "id", "name"}, {"action": "delete", "id"} or
  // {"action": "move", "ids", "groupID"} (an empty groupID moves out of every
  // group). Validated whole before anything is saved.
  void manageGroups(const Json& payload, StoreDone done = nullptr);

  // The source bookmark stored with a file card, or nothing when it has none. A
  // protected card's bookmark lies in its envelope: without the protection key it
  // is refused, even when there is none.
  std::optional<SecretBytes> sourceBookmark(std::string_view id,
                                            const SecretBytes* key = nullptr) const;

  // Replaces the source bookmark of a file card and saves. A protected card needs
  // the protection key and is sealed into a new envelope.
  void setSourceBookmark(std::string_view id, ByteSpan bookmark, const SecretBytes* key = nullptr,
                         StoreDone done = nullptr);

  ProtectedCards& protectedCards() { return protectedCards_; }
  const ProtectedCards& protectedCards() const { return protectedCards_; }
  RetiredFiles& retiredFiles() { return retiredFiles_; }
  const RetiredFiles& retiredFiles() const { return retiredFiles_; }

private:
  // Replaces the whole document, which no mutation of the store's own does.
  friend class LegacyImporter;
  // Read the document and commit through the store.
  friend class ProtectedCards;
  friend class RetiredFiles;

  const Json& content() const;
  const Json& items() const;
  // `items` as stored, when it is an array: what the record texts follow.
  const Json* storedItemArray() const;
  const Json* findCard(std::string_view id) const;
  std::optional<std::size_t> cardIndex(std::string_view id) const;

  // Mutations refuse to rewrite a list that only reads as empty because it is
  // malformed; reading for display stays tolerant.
  void requireWritableContent() const;
  const Json& writableItems() const;
  void requireWritableGroups() const;

  StateDocument replacingItems(Json newItems) const;
  // replacingItems without the items themselves: everything else of the new
  // document, with `leftBehind` (the file ids that no new item names any more) added
  // to the retired ones.
  StateDocument documentAround(const std::set<std::string>& leftBehind) const;

  // The text of one record as state.vault holds it, shared by the successive
  // documents that hold the record unchanged. A legacy protected card, whose
  // content lies in the document, is never kept as text: it is written afresh for
  // each save and wiped after it.
  struct RecordCache {
    std::string stored;
    // The record's public card as text, for the groups of `publicGeneration`; left
    // empty when it is the stored text itself, as an ordinary card's usually is.
    mutable std::string publicText;
    mutable bool publicIsStored = false;
    mutable std::uint64_t publicGeneration = 0;
    const std::string& publicCard() const { return publicIsStored ? stored : publicText; }
  };
  using RecordText = std::shared_ptr<const RecordCache>;
  // Where one record of a new item list comes from: the index of a stored record
  // that goes on unchanged, or a new record.
  using ItemSource = std::variant<std::size_t, CardRecord>;

  // What a mutation writes besides the document, and what follows its adoption
  // (card_store_internal.h).
  struct Write;
  // Runs `build`, which checks the change and hands `done` to the commit that makes
  // it, its last step; what `build` throws goes to `done`. Without `done`, throws
  // what the change failed with, when that is known on return.
  void mutate(StoreDone done, const std::function<void(StoreDone)>& build);

  // Each commit starts the write of its new document, after `write`'s files, and
  // tells `done` once the document is adopted and `write.after` has run, or when
  // anything failed. It throws only before it starts anything.
  void commit(StateDocument next, Write write, StoreDone done);
  // Commits the stored items rearranged or replaced as `plan` says, without
  // copying the records that go on unchanged; `finish` may change the rest of the
  // new document first.
  void commitItems(std::vector<ItemSource> plan, Write write, StoreDone done,
                   const std::function<void(StateDocument&)>& finish = nullptr);
  // The text kept for a stored record; none for a legacy protected card, whose
  // content is written afresh for each save and never kept.
  static RecordText keptText(const Json& record);
  // Keeps the text of every stored record, as the first save would, while none is.
  void keepRecordTexts() const;
  // Saves `shell` with `records` as its items, then adopts it with the items
  // `adoptItems` gives. `texts[i]` is the text of `records[i]`, or null when it is
  // yet to be written.
  void commitParts(StateDocument shell, std::span<const Json* const> records,
                   std::vector<RecordText> texts, std::function<Json()> adoptItems, Write write,
                   StoreDone done);
  // manageGroups once it holds the store.
  void changeGroups(const Json& payload, StoreDone done);
  // Takes `document`, which the folder holds now, as the store's own.
  void adopt(StateDocument document);
  // The disk part of one commit and what its landing adopts (card_store.cpp).
  struct Saving;
  void start(std::shared_ptr<Saving> saving, StoreDone done);
  // The texts of the stored records that `items` holds unchanged, wherever they are.
  std::vector<RecordText> reusedTexts(const Json& items) const;
  std::vector<ItemSource> unchangedItems() const;

  Vault& vault_;
  std::unique_ptr<StoreWrites> ownWrites_; // in place, for a store given none
  StoreWrites& writes_;
  StateDocument state_;
  std::uint64_t changeStamp_ = 0;
  std::optional<std::string> cleanupWarning_;
  // Empty, or the text of each element of storedItemArray(), in order.
  mutable std::vector<RecordText> recordTexts_;
  // The sanitized state of the document, once asked for; reset by every commit.
  mutable std::optional<std::optional<SanitizedText>> sanitized_;
  // The valid groups the cached public texts were made for, and their generation.
  mutable std::vector<CardGroup> publicGroups_;
  mutable std::uint64_t publicGeneration_ = 0;
  ProtectedCards protectedCards_{*this};
  RetiredFiles retiredFiles_{*this};
};

} // namespace zindle
