// The source bookmark that an ordinary file card carries in its stored record.
#include "storage/card_store.h"

#include "base/base64.h"

namespace zindle {
namespace {

constexpr std::size_t kMaxBookmarkBytes = 1'048'576;
constexpr std::size_t kMaxBookmarkText = 1'398'104; // the Base64 length of the largest bookmark
constexpr const char* kDamagedBookmarkMessage = "원본 파일의 위치 정보가 손상되었어요.";

} // namespace

void CardStore::validateSourceBookmark(ByteSpan bookmark) {
  if (bookmark.size() > kMaxBookmarkBytes)
    throw Vault::failure("원본 파일의 위치 정보가 너무 커요.");
}

std::optional<Bytes> CardStore::storedSourceBookmark(const Json& card) {
  const Json* stored = member(card, "sourceBookmark");
  if (!stored)
    return std::nullopt;
  if (stringMember(card, "type") != "file" || !stored->is_string())
    throw Vault::failure(kDamagedBookmarkMessage);
  const std::string& text = stored->get_ref<const std::string&>();
  if (text.size() > kMaxBookmarkText)
    throw Vault::failure(kDamagedBookmarkMessage);
  std::optional<Bytes> bookmark = base64Decode(text);
  if (!bookmark)
    throw Vault::failure(kDamagedBookmarkMessage);
  validateSourceBookmark(*bookmark);
  return bookmark;
}

void CardStore::applySourceBookmark(Json& card, const Json* previous, bool replacingAttachment,
                                    std::optional<ByteSpan> bookmark) {
  card.erase("sourceBookmark");
  if (stringMember(card, "type") != "file") {
    if (bookmark)
      throw Vault::failure("원본 파일 위치는 첨부파일 카드에만 저장할 수 있어요.");
    return;
  }
  if (bookmark) {
    validateSourceBookmark(*bookmark);
    card["sourceBookmark"] = base64Encode(*bookmark);
    return;
  }
  // A new attachment drops the old source.
  if (!previous || replacingAttachment)
    return;
  if (std::optional<Bytes> kept = storedSourceBookmark(*previous))
    card["sourceBookmark"] = base64Encode(*kept);
}

} // namespace zindle
