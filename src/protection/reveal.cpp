/*
 * Turns requests to reveal one card or all protected cards into JSON replies. Both paths get past
 * an authentication step first, then read the cards with the key and build the fields the page
 * shows, checking again that the reveal is still allowed. The single path works on a lease already
 * granted; the batch path gets its leases from grantBatch and answers for all cards or with one
 * error. The callbacks hold only a weak reference, so they must lock it before touching any
 * member.
 */
#include "protection/read_access.h"

#include "base/failure.h"
#include "bridge/panel_controller.h"

namespace zindle {
namespace {

constexpr const char* kCardNotFound = "카드를 찾지 못했어요.";
constexpr const char* kRevealReason = "이 카드의 내용을 5분 동안 표시합니다.";
constexpr const char* kRevealAllReason = "모든 보호 카드의 내용을 최대 5분 동안 표시합니다.";

std::string stringOr(const Json& card, std::string_view key, std::string fallback) {
  return stringMember(card, key).value_or(std::move(fallback));
}

// One card that does not open fails the whole reveal; the text names it by the
// title the list shows, since deleting it is what lets the others be revealed.
Failure unreadableCard(const CardStore& cards, const std::string& id) {
  // The card may be gone by now; the message then carries an empty title between its quotes.
  const std::optional<Json> card = cards.card(id);
  const std::string title = card ? stringOr(*card, "title", "") : std::string();
  return userFailure("'" + title +
                     "' 카드의 보호 데이터를 열 수 없어요. 이 카드는 삭제할 수 있어요.");
}

} // namespace

void ReadAccess::revealProtectedCardCommand(const Json& payload, const ReplyCallback& reply) {
  const std::optional<std::string> id = stringMember(payload, "id");
  if (!id)
    return reply(std::nullopt, std::string(kCardNotFound));
  revealProtectedCard(*id, reply);
}

void ReadAccess::revealProtectedCard(const std::string& id, const ReplyCallback& reply) {
  withProtectedReadSession(
      id, kRevealReason, [weak = weakSelf(), id, reply](ReadSessionResult result) {
        if (const auto* failure = std::get_if<Failure>(&result))
          return reply(std::nullopt, failure->description());
        const auto self = weak.lock();
        if (!self || !self->store_.cards)
          return reply(std::nullopt, std::string(kReadTimeOver));
        const auto& lease = std::get<ProtectedReadSessions::Entry>(result);
        // The pointer leads into the cell that `result` shares, so it stays valid memory through
        // this callback. It is null when the lease ended before the callback ran.
        const SecretBytes* key = lease.key.get();
        if (!key)
          return reply(std::nullopt, std::string(kReadTimeOver));
        std::optional<ProtectedCard> card;
        try {
          // Built in place inside the try block, so that `card` outlives it and the response can
          // be made separately below.
          card.emplace(self->store_.cards->protectedCards().readProtectedMetadata(id, *key));
        } catch (...) {
          // A lease whose card does not open would only keep the key in memory.
          self->revokeReadSessions(self->readSessions().invalidateLease(lease));
          return reply(std::nullopt, errorText(std::current_exception()));
        }
        Json response;
        try {
          response = self->protectedReadResponse(card->card, lease);
        } catch (...) {
          // The card did open, so a failure here is reported without ending the lease.
          return reply(std::nullopt, errorText(std::current_exception()));
        }
        reply(std::move(response), std::nullopt);
      });
}

Json ReadAccess::protectedReadResponse(const Json& card,
                                       const ProtectedReadSessions::Entry& session) const {
  // Asks for a full session check on top of the ticket check that protectedReadFields makes, so
  // this path suits only leases that are already stored.
  if (stringMember(card, "id") != session.cardID || !validReadSession(session))
    throw userFailure(kReadTimeOver);
  return protectedReadFields(card, session);
}

Json ReadAccess::protectedReadFields(const Json& card,
                                     const ProtectedReadSessions::Entry& session) const {
  // Checks the ticket and not the table, because a batch builds its responses before commitBatch
  // stores the fresh leases.
  if (stringMember(card, "id") != session.cardID || !platform_.application.isActive() ||
      !readWindowAvailable() || !accessGate_->accepts(session.ticket))
    throw userFailure(kReadTimeOver);
  const double remaining = accessGate_->remainingLifetime(session.ticket);
  // Wall-clock seconds since the epoch. With now at 1000 and 299.5 seconds remaining, remainingMs
  // is 299500 and expiresAt is 1299500.
  const double now =
      std::chrono::duration<double>(platform_.clock.now().time_since_epoch()).count();
  // Both stay doubles, also when whole: the page counts down from them.
  return Json{{"id", session.cardID},
              {"type", stringOr(card, "type", "text")},
              {"title", stringOr(card, "title", "")},
              {"value", stringOr(card, "value", "")},
              {"leaseID", session.leaseID},
              {"remainingMs", remaining * 1000.0},
              {"expiresAt", (now + remaining) * 1000.0}};
}

std::vector<ProtectedReadSessions::BatchCard> ReadAccess::protectedBatchCards() const {
  std::vector<ProtectedReadSessions::BatchCard> cards;
  if (!store_.cards)
    return cards;
  // A card without a protected revision gets "", which validateBatch lets turn into any revision
  // while the authentication runs.
  for (const std::string& id : store_.cards->protectedCards().protectedCardIDs())
    cards.push_back({id, store_.cards->protectedCards().protectedRevision(id).value_or(""),
                     readRequestGeneration(id)});
  return cards;
}

void ReadAccess::revealAllProtectedCards(const ReplyCallback& reply) {
  // The cards are frozen before the prompt, so a change made while it is open is noticed by the
  // checks in grantBatch.
  ProtectedReadSessions::BatchRequest request = readSessions().batchRequest(protectedBatchCards());
  // With nothing to reveal, the reply is an empty array and the user is not asked to authenticate.
  if (request.cards.empty())
    return reply(Json::array(), std::nullopt);

  keys_.withProtectedKey(
      kRevealAllReason, [weak = weakSelf(), request = std::move(request), reply](KeyResult result) {
        if (const auto* failure = std::get_if<Failure>(&result))
          return reply(std::nullopt, failure->description());
        const auto self = weak.lock();
        if (!self || !self->store_.cards)
          return reply(std::nullopt, std::string(kBatchChangedOrLockedText));
        ReadAccess& access = *self;
        // Refers into `result`, which lives as long as this callback; fresh leases take clones, so
        // none depends on it later.
        const SecretBytes& key = std::get<SecretBytes>(result);
        Json responses = Json::array();
        try {
          // The callbacks may use plain references because grantBatch calls them before it
          // returns, while `self` keeps the object alive.
          std::vector<Json> records = access.readSessions().grantBatch(
              request, key, [&access] { return access.protectedBatchCards(); },
              [&access] { return access.platform_.application.isActive(); },
              [&access] { return access.readWindowAvailable(); },
              [&](const std::string& id) {
                access.refreshProtectedTitle(id, key);
                try {
                  return access.store_.cards->protectedCards().readProtectedMetadata(id, key);
                } catch (const Failure&) {
                  // Replaces the read's own error with one naming the card; exceptions of other
                  // types pass through to the outer handler.
                  throw unreadableCard(*access.store_.cards, id);
                }
              },
              [&access](ProtectedCard card, const ProtectedReadSessions::Entry& lease) {
                return access.protectedReadFields(card.card, lease);
              });
          // Reached only after the commit, so the reply never carries part of a batch.
          for (Json& record : records)
            responses.push_back(std::move(record));
        } catch (...) {
          // A throw comes before the commit: the table is unchanged and the fresh keys were wiped
          // as grantBatch unwound.
          return reply(std::nullopt, errorText(std::current_exception()));
        }
        // Also re-masks the leases the batch replaced.
        access.revokeReadSessions(access.readSessions().expire());
        // Follows expire, which emptied the pending queue; with revocations still queued,
        // nextExpiryDelay would give 0.
        access.scheduleReadSessionExpiry();
        reply(std::move(responses), std::nullopt);
      });
}

} // namespace zindle
