// The source bookmark that an ordinary file card carries in its stored record.
#include "storage/card_store.h"

#include "base/base64.h"
#include "storage/card_store_internal.h"

namespace zindle {
namespace {

constexpr const char* kNoFileCardMessage = "첨부파일 카드를 찾지 못했어요.";

using namespace store_detail;

} // namespace

// An empty result means that the file card has no bookmark. An unknown id, another card type, a
// missing key or a damaged bookmark throws instead.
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
    const ProtectedCards::OpenedEnvelope opened = protectedCards_.readProtectedEnvelope(id, *key);
    const std::optional<SecretBytes> attachment = opened.attachment();
    ProtectedCards::checkEnvelope(opened.card, spanOf(attachment));
    // For a protected card the bookmark is read from the opened envelope, after its card and
    // attachment have been checked together, and not from the stored record.
    bookmark = storedSourceBookmark(opened.card);
  } else {
    bookmark = storedSourceBookmark(*card);
  }
  if (!bookmark)
    return std::nullopt;
  return store_detail::intoSecret(*bookmark);
}

// The type, the size and, for a protected card, the key are checked before anything is committed,
// so a refused bookmark leaves the document as it was.
void CardStore::setSourceBookmark(std::string_view id, ByteSpan bookmark, const SecretBytes* key,
                                  StoreDone done) {
  mutate(std::move(done), [&](StoreDone done) {
    const Json& stored = writableItems();
    const std::optional<std::size_t> index = cardIndex(id);
    if (!index || stringMember(stored[*index], "type") != "file")
      throw Vault::failure(kNoFileCardMessage);
    validateSourceBookmark(bookmark);
    if (boolMember(stored[*index], "protected")) {
      if (!key)
        throw Vault::failure("보호된 파일의 원본 위치를 변경하려면 이 컴퓨터 인증이 필요해요.");
      const ProtectedCards::OpenedEnvelope opened = protectedCards_.readProtectedEnvelope(id, *key);
      const std::optional<SecretBytes> attachment = opened.attachment();
      ProtectedCards::checkEnvelope(opened.card, spanOf(attachment));
      Json card = opened.card;
      // No previous card is passed, as the given bookmark replaces the old one and nothing is to
      // be inherited.
      applySourceBookmark(card, nullptr, false, bookmark);
      // The attachment goes back in unchanged beside the edited card, because the replacement
      // covers the envelope as a whole.
      return protectedCards_.replaceProtected(std::move(card), spanOf(attachment), &stored[*index],
                                              *key, std::move(done), /*keepsStoredGroup=*/true);
    }
    Json nextItems = stored;
    // `index` was found in `stored`, and it fits `nextItems` too because the copy keeps the order.
    nextItems[*index]["sourceBookmark"] = base64Encode(bookmark);
    commit(replacingItems(std::move(nextItems)), {}, std::move(done));
  });
}

} // namespace zindle
