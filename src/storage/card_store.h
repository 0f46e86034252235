// CardStore is the card and group database over the state document. It is the only
// writer of card and group records; every mutation computes a whole new document,
// saves it through the Vault, and only then adopts it, so memory and disk never
// disagree. Stored records are read tolerantly (a missing or mistyped key reads as
// its default) and validated strictly when written. The public card and the
// sanitized state are all that ever leaves it: stored-only keys and the content of
// protected cards never do. Files it gives up are recorded in the saved document
// and removed afterwards by a best-effort pass that leaves `cleanupWarning` set
// while anything is left. Main thread only.
#pragma once

#include "base/crypto.h"
#include "base/json.h"
#include "storage/vault.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

// The decoded top-level object of `state.vault`, and one element of its
// `privateContent.items`. Both stay JSON dictionaries: keys this version does not
// know are carried along unchanged.
using StateDocument = Json;
using CardRecord = Json;

inline constexpr std::size_t kMaxAttachmentBytes = 20'000'000;
inline constexpr std::size_t kMaxSourceBookmarkBytes = 1'048'576;

// A valid element of `privateContent.cardGroups`: a UUID text id and a name that
// passes the group-name rule, held trimmed and in NFC.
struct CardGroup {
  std::string id;
  std::string name;

  Json json() const { return Json{{"id", id}, {"name", name}}; }
  friend bool operator==(const CardGroup&, const CardGroup&) = default;
};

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
  CardStore(Vault& vault, StateDocument state);

  Vault& vault() const { return vault_; }
  const StateDocument& state() const { return state_; }
  const std::optional<std::string>& cleanupWarning() const { return cleanupWarning_; }

  // The valid groups in stored order, names normalized; of repeated ids only the first.
  std::vector<CardGroup> groups() const;

  // What the web front end and the native card list receive: {"privateContent":
  // {preference keys as stored, cardGroups, items (public cards), order, pins}}.
  Json sanitizedState() const;

  // The public card of the first record whose id equals `id`, or nothing.
  std::optional<Json> card(std::string_view id) const;

  // The `protectedRef` of a protected card, which changes exactly when its sealed
  // content is replaced; nothing for ordinary, legacy protected and missing cards.
  std::optional<std::string> protectedRevision(std::string_view id) const;

  // Inserts or replaces an ordinary card. A file card takes the given bytes as a new
  // attachment, or keeps the stored one when none are given.
  void upsertUnprotected(const Json& card, std::optional<ByteSpan> attachment = std::nullopt,
                         std::optional<ByteSpan> sourceBookmark = std::nullopt);

  // Deletes the named ordinary cards. Protected cards, and a document that still
  // holds a migration backup, need the protection key and are refused here.
  void deleteCards(const std::vector<std::string>& ids);

  void setPinned(std::string_view id, bool value);

  // `ids` must be a permutation of every stored card id.
  void reorder(const std::vector<std::string>& ids);

  // Stores the preference keys of `preferences` (or of its "privateContent"
  // dictionary); every other key is ignored and nothing is removed.
  void savePreferences(const Json& preferences);

  AttachmentRead readAttachment(std::string_view id) const;

  // Creates, renames or deletes a group, or moves cards between groups, as the
  // "cardGroups" command payload asks: {"action": "create", "name"},
  // {"action": "rename", "id", "name"}, {"action": "delete", "id"} or
  // {"action": "move", "ids", "groupID"} (an empty groupID moves out of every
  // group). Validated whole before anything is saved.
  void manageGroups(const Json& payload);

  // The source bookmark stored with an ordinary file card, or nothing when it has
  // none. A protected card's bookmark lies in its envelope and needs the
  // protection key, which this form does not take: it is refused.
  std::optional<Bytes> sourceBookmark(std::string_view id) const;

  // Replaces the source bookmark of an ordinary file card and saves. Protected
  // cards are refused as above.
  void setSourceBookmark(std::string_view id, ByteSpan bookmark);

private:
  const Json& content() const;
  const Json& items() const;
  const Json* findCard(std::string_view id) const;
  std::optional<std::size_t> cardIndex(std::string_view id) const;

  // Mutations refuse to rewrite a list that only reads as empty because it is
  // malformed; reading for display stays tolerant.
  void requireWritableContent() const;
  const Json& writableItems() const;
  void requireWritableGroups() const;

  static std::string groupName(std::string_view name);
  Json publicCard(const Json& record, const std::vector<CardGroup>& groups) const;
  StateDocument replacingItems(Json newItems) const;
  std::string validatedGroupID(const Json& value, const std::vector<CardGroup>& groups) const;
  CardRecord validateCard(const Json& incoming) const;
  std::optional<Bytes> attachmentFor(const Json& record) const;

  static void validateSourceBookmark(ByteSpan bookmark);
  static std::optional<Bytes> storedSourceBookmark(const Json& card);
  static void applySourceBookmark(Json& card, const Json* previous, bool replacingAttachment,
                                  std::optional<ByteSpan> bookmark);

  void commit(StateDocument next);
  void removeQuietly(const std::string& name) const;

  void retryRetiredAttachments();
  void retryRetiredProtectedBackups();

  Vault& vault_;
  StateDocument state_;
  std::optional<std::string> cleanupWarning_;
};

} // namespace zindle
