// ProtectedCards is the protected half of the card store. A protected card keeps
// only a placeholder record in the state document; its content lies in an
// envelope `<reference>.protected` sealed with the protection key, which every
// operation that opens or seals one takes as an argument and which is never kept.
// Every envelope is written under a fresh reference, and the document that names
// it is saved through the store before an old one is given up; envelopes are
// sealed and written with the store's other files, off the main thread where the
// store writes there. Its mutations end as the store's do (storage/card_store.h).
// Owned by its CardStore and reached as `cards.protectedCards()`. Main thread only.
#pragma once

#include "base/crypto.h"
#include "base/json.h"
#include "base/secret_bytes.h"
#include "storage/card_record.h"
#include "storage/store_writes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class CardStore;
class Vault;

class ProtectedCards {
public:
  using ByteSpan = std::span<const std::uint8_t>;

  explicit ProtectedCards(CardStore& store) : store_(store) {}
  // Bound to the store that owns it, which is therefore neither copied nor moved.
  ProtectedCards(const ProtectedCards&) = delete;

  // The `protectedRef` of a protected card, which changes exactly when its sealed
  // content is replaced; nothing for ordinary, legacy protected and missing cards.
  std::optional<std::string> protectedRevision(std::string_view id) const;

  // The full card of a protected card (pin and group from its placeholder) and
  // its attachment, after checking that envelope, card and attachment agree.
  ProtectedCard readProtected(std::string_view id, const SecretBytes& key) const;

  // The protected card limited to id, type, title, value, protected, pinned and
  // groupID; the attachment is checked for form only, not decoded.
  ProtectedCard readProtectedMetadata(std::string_view id, const SecretBytes& key) const;

  // Copies the real title into a placeholder that carries no trusted one. True
  // when the placeholder is rewritten (`done` hears of its save); false when it
  // needs nothing or was refused (`done` hears that at once). The envelope is not
  // touched.
  bool backfillProtectedTitle(std::string_view id, const SecretBytes& key,
                              StoreDone done = nullptr);

  // Saves `card` as protected: new, an ordinary card becoming protected, or an
  // edited protected card. A file card seals the given bytes, or keeps the bytes
  // it had. Every save seals a new envelope under a fresh reference; the old
  // envelope and a given-up attachment file are removed only after the save.
  void protectCard(const Json& card, std::optional<ByteSpan> attachment, const SecretBytes& key,
                   std::optional<ByteSpan> sourceBookmark = std::nullopt, StoreDone done = nullptr);

  // Turns a protected card back into an ordinary one, with `updatedCard` (same
  // id) in place of its content when given. A file card keeps its sealed bytes
  // unless new ones are given.
  void unprotectCard(std::string_view id, const SecretBytes& key, const Json* updatedCard = nullptr,
                     std::optional<SecretBytes> attachment = std::nullopt,
                     std::optional<ByteSpan> sourceBookmark = std::nullopt,
                     StoreDone done = nullptr);

  // Seals every legacy protected card (protected, no `protectedRef`) into an
  // envelope of its own, all in one save or not at all; then, in a save of its
  // own, retires a migration backup once every protected card opens (a backup that
  // does not yet retire is kept for a later call), and retries the deferred
  // removals.
  void migrateProtected(const SecretBytes& key, StoreDone done = nullptr);

  // Whether some card is a legacy protected card.
  bool needsProtectedMigration() const;
  // Whether the document names a migration backup (`protectedBackupRef`, any type).
  bool needsProtectedBackupCleanup() const;
  // Whether envelopes exist that the protection key sealed: then a missing key
  // must never be replaced by a new one.
  bool hasProtectedData() const;
  // The ids of the protected cards, in list order.
  std::vector<std::string> protectedCardIDs() const;

private:
  // Its deletions retire envelopes and a migration backup, and a protected card's
  // source bookmark lies in its envelope.
  friend class CardStore;

  // An envelope opened and checked against its placeholder: `card` is the
  // validated card, `envelope` the whole opened dictionary. Wiped on release.
  struct OpenedEnvelope {
    Json card;
    Json envelope;
    OpenedEnvelope() = default;
    ~OpenedEnvelope() {
      wipeJson(card);
      wipeJson(envelope);
    }
    OpenedEnvelope(OpenedEnvelope&&) = default;
    OpenedEnvelope& operator=(OpenedEnvelope&&) = default;
    // The envelope's attachment, decoded; nothing when absent or undecodable.
    std::optional<SecretBytes> attachment() const;
  };

  // An envelope that holds a card whose data was found gone when it was sealed
  // (`lostEnvelope`) fails every read with the text it carries.
  OpenedEnvelope readProtectedEnvelope(std::string_view id, const SecretBytes& key) const;
  OpenedEnvelope openEnvelope(const Json& record, const SecretBytes& key) const;
  // The file name of the envelope `reference`, and what writes it as one of the
  // store's files: seals `dictionary` (which it wipes) under a copy of `key`, and
  // checks that it opens to exactly what was sealed.
  static std::string envelopeName(const std::string& reference);
  static std::function<void(Vault&)> envelopeWriter(Json dictionary, const std::string& reference,
                                                    std::string_view purpose,
                                                    const SecretBytes& key);
  static SecretBytes openSealed(const Vault& vault, const std::string& reference,
                                std::string_view purpose, const SecretBytes& key);
  SecretBytes openProtected(const std::string& reference, std::string_view purpose,
                            const SecretBytes& key) const;
  Json readProtectedJSON(const std::string& reference, std::string_view purpose,
                         const SecretBytes& key) const;
  static void checkEnvelope(const Json& card, std::optional<ByteSpan> attachment);
  static Json envelope(const Json& card, std::optional<ByteSpan> attachment);
  static Json lostEnvelope(Json card, std::optional<ByteSpan> attachment, std::string failure);
  Json legacyEnvelope(const Json& record, const std::vector<CardGroup>& groups) const;
  Json placeholder(const Json& card, const std::string& reference) const;
  // `keepsStoredGroup`: the placeholder keeps `previous`'s group as stored, for a
  // change that is not about the card's group.
  void replaceProtected(Json card, std::optional<ByteSpan> attachment, const Json* previous,
                        const SecretBytes& key, StoreDone done, bool keepsStoredGroup = false);
  // The conversion of migrateProtected, when there are legacy cards.
  void convertLegacy(const SecretBytes& key, StoreDone done);
  // migrateProtected's last steps: a backup retired when it may be, then the
  // deferred removals. Unless `required`, a backup that may not retire yet is kept
  // without a failure, and nothing is thrown.
  void retireBackup(const SecretBytes& key, bool required, StoreDone done);
  StateDocument retiringMigrationBackup(StateDocument document, const SecretBytes& key) const;
  static void retireEnvelopes(StateDocument& document, const std::vector<std::string>& references);

  CardStore& store_;
};

} // namespace zindle
