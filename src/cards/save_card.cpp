#include "app/app_delegate.h"

namespace zindle {
namespace {

constexpr const char* kEditInCardWindow = "보호 카드는 이 컴퓨터 창에서 편집해주세요.";

} // namespace

void AppDelegate::saveCard(const Json& payload, const ReplyCallback& reply) {
  CardStore& cards = *store_.cards;
  const Json* card = objectMember(payload, "card");
  const std::optional<std::string> id = card ? stringMember(*card, "id") : std::nullopt;
  if (!id)
    return reply(std::nullopt, std::string(kEditInCardWindow));
  // A stored protected card is edited only in its card window, whatever the payload
  // says about protection now.
  if (const auto stored = cards.card(*id); stored && boolMember(*stored, "protected"))
    return reply(std::nullopt, std::string(kEditInCardWindow));

  // A "fileID" that names a staged file is resolved here: an expired one is refused,
  // a live one gives the card its name as value and its bytes and source bookmark as
  // the attachment. Without staged files every "fileID" names the stored attachment,
  // which the store checks.

  // Saving into protected storage needs the protection key.
  if (boolMember(*card, "protected"))
    return reply(std::nullopt, std::string(kProtectedCardsUnavailableText));

  mutation(reply, [&] { cards.upsertUnprotected(*card); });
}

} // namespace zindle
