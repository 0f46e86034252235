#include "cards/cards_controller.h"

#include "cards/card_commit.h"

namespace zindle {
namespace {

constexpr const char* kEditInCardWindow = "보호 카드는 이 컴퓨터 창에서 편집해주세요.";
constexpr const char* kStagedFileExpired = "파일 선택 시간이 만료됐어요. 다시 선택해주세요.";
constexpr const char* kProtectedSaveReason = "이 카드를 인증이 필요한 보호 저장소에 저장합니다.";

} // namespace

void CardsController::saveCard(const Json& payload, const ReplyCallback& reply) {
  CardStore& cards = *store_.cards;
  const Json* card = objectMember(payload, "card");
  const std::optional<std::string> id = card ? stringMember(*card, "id") : std::nullopt;
  if (!id)
    return reply(std::nullopt, std::string(kEditInCardWindow));
  // A stored protected card is edited only in its card window, whatever the payload
  // says about protection now.
  if (const auto stored = cards.card(*id); stored && boolMember(*stored, "protected"))
    return reply(std::nullopt, std::string(kEditInCardWindow));

  // A "fileID" that names a staged file brings its name as the value and its bytes
  // and source bookmark as the attachment; any other "fileID" names the stored
  // attachment, which the store checks.
  Json incoming = *card;
  const std::optional<std::string> token = stringMember(*card, "fileID");
  const FilesController::PendingFile* staged = token ? files_.pendingFile(*token) : nullptr;
  if (staged) {
    if (!(staged->expires > clock_.uptime().count()))
      return reply(std::nullopt, std::string(kStagedFileExpired));
    incoming["value"] = staged->name;
    incoming.erase("fileID");
  }

  // Saving into protected storage needs the protection key. That save takes the
  // staged file captured here, even when it expires during the authentication, and
  // uses it up after the store accepted the card.
  if (boolMember(incoming, "protected"))
    return saveProtectedCard(std::move(incoming), staged ? token : std::nullopt, reply);

  panel_.mutation(reply, [&](StoreDone done) {
    commitCardRecord(cards, incoming,
                     staged ? CardAttachment::staged(staged->data, staged->sourceBookmark)
                            : CardAttachment{},
                     {}, usingUp(staged ? token : std::nullopt, std::move(done)));
  });
}

StoreDone CardsController::usingUp(std::optional<std::string> stagedID, StoreDone done) {
  if (!stagedID)
    return done;
  // Only a save the store accepted uses the staged file up: a refusal leaves it
  // for another try.
  return [weak = weakSelf(), stagedID = std::move(*stagedID),
          done = std::move(done)](std::exception_ptr error) {
    if (const auto self = weak.lock(); self && !error)
      self->files_.consumePendingFile(stagedID);
    done(error);
  };
}

void CardsController::saveProtectedCard(Json card, std::optional<std::string> stagedID,
                                        const ReplyCallback& reply) {
  // Our own copies: a lock during the authentication wipes the staged entry.
  std::shared_ptr<SecretBytes> attachment;
  std::optional<Bytes> bookmark;
  if (stagedID) {
    const FilesController::PendingFile* staged = files_.pendingFile(*stagedID);
    if (!staged)
      return reply(std::nullopt, std::string(kStagedFileExpired));
    attachment = std::make_shared<SecretBytes>(staged->data.clone());
    bookmark = staged->sourceBookmark;
  }
  protection_.withProtectedKey(
      kProtectedSaveReason, [weak = weakSelf(), card = std::move(card),
                             attachment = std::move(attachment), bookmark = std::move(bookmark),
                             stagedID = std::move(stagedID), reply](KeyResult result) mutable {
        const auto self = weak.lock();
        if (!self || !self->store_.cards) {
          wipeJson(card);
          if (const auto* failure = std::get_if<Failure>(&result))
            reply(std::nullopt, failure->description());
          return;
        }
        if (const auto* failure = std::get_if<Failure>(&result)) {
          wipeJson(card);
          return reply(std::nullopt, failure->description());
        }
        // The save waits its turn behind what changes the store meanwhile.
        self->store_.writes->queue(
            [weak, card = WipedJson(std::move(card)), attachment = std::move(attachment),
             bookmark = std::move(bookmark), stagedID = std::move(stagedID), reply,
             key = std::move(std::get<SecretBytes>(result))]() mutable {
              const auto self = weak.lock();
              if (!self || !self->store_.cards)
                return;
              self->panel_.mutation(reply, [&](StoreDone done) {
                commitCardRecord(*self->store_.cards, *card,
                                 attachment ? CardAttachment::staged(*attachment, bookmark)
                                            : CardAttachment{},
                                 CardProtection{&key, std::nullopt},
                                 self->usingUp(std::move(stagedID), std::move(done)));
              });
            });
      });
}

} // namespace zindle
