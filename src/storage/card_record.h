// The records the card store keeps and hands out, and the limits they are held to.
#pragma once

#include "base/json.h"
#include "base/secret_bytes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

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

// A protected card as revealed from its envelope: the card record (with its
// content, and on a file card the Base64 `sourceBookmark` when it has one) and the
// attachment of a file card. Both are wiped when the holder is released.
struct ProtectedCard {
  Json card;
  std::optional<SecretBytes> attachment;

  ProtectedCard(Json card, std::optional<SecretBytes> attachment)
      : card(std::move(card)), attachment(std::move(attachment)) {}
  ~ProtectedCard() { wipeJson(card); }
  ProtectedCard(ProtectedCard&&) = default;
  ProtectedCard& operator=(ProtectedCard&&) = default;
};

} // namespace zindle
