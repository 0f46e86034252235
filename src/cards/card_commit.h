// commitCardRecord is the one way an edited card reaches the store, whichever
// editor it comes from: the page's save, the native list's ordinary editors and
// new-card form, and the protected editor. The caller brings the record, the new
// attachment it holds, if any, and the protection key where the save needs one;
// each caller keeps its own checks of whether it may still save, and its answer,
// which it gives once the store says how the save ended.
#pragma once

#include "base/json.h"
#include "base/secret_bytes.h"
#include "storage/card_store.h"

#include <optional>
#include <string>

namespace zindle {

// New attachment bytes for a record and the source bookmark that belongs to them.
// Without bytes the stored attachment stays (the record's "fileID" names it, which
// the store checks), and so does its bookmark. The bytes are the save's own: a save
// that writes them in the clear hands them to the store's write.
struct CardAttachment {
  std::optional<SecretBytes> data;
  std::optional<Bytes> sourceBookmark;

  // A file staged for the card: a copy of its bytes, for the staged file stays
  // until the save succeeded, and the bookmark of the file it was chosen from
  // (none for an imported one).
  static CardAttachment staged(const SecretBytes& data, const std::optional<Bytes>& sourceBookmark);
  // What a card window's editor holds: its bytes, if any, with the bookmark its
  // record carries in base64 as "sourceBookmark". A bookmark without new bytes is
  // ignored: it could only claim another file for the stored attachment.
  static CardAttachment edited(std::optional<SecretBytes> data, const Json& record);
};

// How the record meets protected storage.
struct CardProtection {
  // The protection key. A record marked "protected" is sealed with it (a new card,
  // an ordinary one turned protected, or a protected one edited).
  const SecretBytes* key = nullptr;
  // With the key, the id of the stored protected card that the record, not marked
  // "protected", takes out of protected storage.
  std::optional<std::string> leaving;
};

// Stores `record` with `attachment`: sealed when it is marked "protected", else in
// the clear, and tells `done` as the store does (storage/card_store.h); a failure
// leaves store and folder as they were. Throws std::invalid_argument when
// `protection` does not fit the record.
void commitCardRecord(CardStore& cards, const Json& record, CardAttachment attachment,
                      const CardProtection& protection = {}, StoreDone done = nullptr);

} // namespace zindle
