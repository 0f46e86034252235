// The source bookmark that an ordinary file card carries in its stored record.
#include "storage/card_store.h"

#include "base/base64.h"
#include "storage/card_store_internal.h"

namespace zindle {
namespace {

constexpr std::size_t kMaxBookmarkText = 1'398'104; // the Base64 length of the largest bookmark
constexpr const char* kDamagedBookmarkMessage = "원본 파일의 위치 정보가 손상되었어요.";
constexpr const char* kNoFileCardMessage = "첨부파일 카드를 찾지 못했어요.";

using store_detail::spanOf;

} // namespace

void CardStore::validateSourceBookmark(ByteSpan bookmark) {
  if (bookmark.size() > kMaxSourceBookmarkBytes)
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

std::optional<SecretBytes> CardStore::sourceBookmark(std::string_view id,
                                                     const SecretBytes* key) const {
  const Json* card = findCard(id);
  if (!card || stringMember(*card, "type") != "file")
    throw Vault::failure(kNoFileCardMessage);
  std::optional<Bytes> bookmark;
  if (boolMember(*card, "protected")) {
    // Even a card without a bookmark answers only after authentication, so the
    // answer tells nothing about what lies in the envelope.
    if (!key)
      throw Vault::failure("보호된 파일의 원본 위치를 보려면 이 컴퓨터 인증이 필요해요.");
    const OpenedEnvelope opened = readProtectedEnvelope(id, *key);
    const std::optional<SecretBytes> attachment = opened.attachment();
    checkEnvelope(opened.card, spanOf(attachment));
    bookmark = storedSourceBookmark(opened.card);
  } else {
    bookmark = storedSourceBookmark(*card);
  }
  if (!bookmark)
    return std::nullopt;
  return store_detail::intoSecret(*bookmark);
}

void CardStore::setSourceBookmark(std::string_view id, ByteSpan bookmark, const SecretBytes* key) {
  const Json& stored = writableItems();
  const std::optional<std::size_t> index = cardIndex(id);
  if (!index || stringMember(stored[*index], "type") != "file")
    throw Vault::failure(kNoFileCardMessage);
  validateSourceBookmark(bookmark);
  if (boolMember(stored[*index], "protected")) {
    if (!key)
      throw Vault::failure("보호된 파일의 원본 위치를 변경하려면 이 컴퓨터 인증이 필요해요.");
    const OpenedEnvelope opened = readProtectedEnvelope(id, *key);
    const std::optional<SecretBytes> attachment = opened.attachment();
    checkEnvelope(opened.card, spanOf(attachment));
    Json card = opened.card;
    applySourceBookmark(card, nullptr, false, bookmark);
    replaceProtected(std::move(card), spanOf(attachment), &stored[*index], *key,
                     /*keepsStoredGroup=*/true);
    return;
  }
  Json nextItems = stored;
  nextItems[*index]["sourceBookmark"] = base64Encode(bookmark);
  commit(replacingItems(std::move(nextItems)));
}

} // namespace zindle
