/*
 * Turns an edited card into one of three store calls: a record marked "protected" is sealed, one
 * with `leaving` set is taken out of protected storage, and any other is written in the clear. The
 * two builders prepare the attachment, which commitCardRecord then takes by value. Record and
 * protection are checked against each other before the store is called, so a misfit throws and
 * `done` is not run.
 */
#include "cards/card_commit.h"

#include "base/base64.h"

#include <stdexcept>

namespace zindle {

CardAttachment CardAttachment::staged(const SecretBytes& data,
                                      const std::optional<Bytes>& sourceBookmark) {
  return CardAttachment{data.clone(), sourceBookmark};
}

CardAttachment CardAttachment::edited(std::optional<SecretBytes> data, const Json& record) {
  if (!data)
    return {};
  CardAttachment attachment{std::move(data), std::nullopt};
  if (const auto text = stringMember(record, "sourceBookmark"))
    attachment.sourceBookmark = base64Decode(*text);
  return attachment;
}

void commitCardRecord(CardStore& cards, const Json& record, CardAttachment attachment,
                      const CardProtection& protection, StoreDone done) {
  const bool sealed = boolMember(record, "protected");
  if ((sealed || protection.leaving) && !protection.key)
    throw std::invalid_argument("a protected save needs the protection key");
  if (sealed && protection.leaving)
    throw std::invalid_argument("a record leaving protection is not marked protected");

  // A view into `attachment`, which lives until this function returns. Moving attachment.data out
  // below leaves the bookmark where it is, so the view holds through the store call.
  std::optional<CardStore::ByteSpan> source;
  if (attachment.sourceBookmark)
    source = CardStore::ByteSpan(*attachment.sourceBookmark);

  if (sealed) {
    // Sealed into the envelope as the save begins; the bytes go with `attachment`.
    std::optional<CardStore::ByteSpan> bytes;
    if (attachment.data)
      bytes = attachment.data->span();
    return cards.protectedCards().protectCard(record, bytes, *protection.key, source,
                                              std::move(done));
  }
  if (protection.leaving)
    return cards.protectedCards().unprotectCard(*protection.leaving, *protection.key, &record,
                                                std::move(attachment.data), source,
                                                std::move(done));
  cards.upsertUnprotected(record, std::move(attachment.data), source, std::move(done));
}

} // namespace zindle
