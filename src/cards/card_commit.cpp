#include "cards/card_commit.h"

#include "base/base64.h"

#include <stdexcept>

namespace zindle {

CardAttachment CardAttachment::staged(const SecretBytes& data,
                                      const std::optional<Bytes>& sourceBookmark) {
  return CardAttachment{&data, sourceBookmark};
}

CardAttachment CardAttachment::edited(const std::optional<SecretBytes>& data, const Json& record) {
  if (!data)
    return {};
  CardAttachment attachment{&*data, std::nullopt};
  if (const auto text = stringMember(record, "sourceBookmark"))
    attachment.sourceBookmark = base64Decode(*text);
  return attachment;
}

void commitCardRecord(CardStore& cards, const Json& record, const CardAttachment& attachment,
                      const CardProtection& protection) {
  const bool sealed = boolMember(record, "protected");
  if ((sealed || protection.leaving) && !protection.key)
    throw std::invalid_argument("a protected save needs the protection key");
  if (sealed && protection.leaving)
    throw std::invalid_argument("a record leaving protection is not marked protected");

  std::optional<CardStore::ByteSpan> bytes;
  if (attachment.data)
    bytes = attachment.data->span();
  std::optional<CardStore::ByteSpan> source;
  if (attachment.sourceBookmark)
    source = CardStore::ByteSpan(*attachment.sourceBookmark);

  if (sealed)
    return cards.protectedCards().protectCard(record, bytes, *protection.key, source);
  if (protection.leaving)
    return cards.protectedCards().unprotectCard(*protection.leaving, *protection.key, &record,
                                                bytes, source);
  cards.upsertUnprotected(record, bytes, source);
}

} // namespace zindle
