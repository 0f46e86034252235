#include "cards/cards_controller.h"

#include "base/unicode.h"

#include <algorithm>

namespace zindle {
namespace {

constexpr std::size_t kMaxDeletedCards = 1000;

constexpr const char* kPinRefusal = "카드 형식 오류";
constexpr const char* kOrderRefusal = "순서 형식 오류";
constexpr const char* kDeleteListRefusal = "삭제 목록 오류";
constexpr const char* kProtectedDeleteReason = "선택한 보호 카드를 삭제합니다.";

// Deleting needs the protection key when the document still names a migration
// backup (its retirement is part of the save), or when a named id belongs to a
// protected card, also one that repeats the id of an ordinary card listed first.
bool deletionNeedsKey(const CardStore& cards, const std::vector<std::string>& ids) {
  if (cards.protectedCards().needsProtectedBackupCleanup())
    return true;
  const std::vector<std::string> guarded = cards.protectedCards().protectedCardIDs();
  return std::ranges::any_of(ids, [&](const std::string& id) {
    return std::ranges::any_of(
        guarded, [&](const std::string& other) { return unicode::canonicallyEqual(id, other); });
  });
}

} // namespace

void CardsController::setCardPinned(const Json& payload, const ReplyCallback& reply) {
  const std::optional<std::string> id = stringMember(payload, "id");
  const Json* pinned = member(payload, "pinned");
  if (!id || !pinned || !pinned->is_boolean())
    return reply(std::nullopt, std::string(kPinRefusal));
  panel_.mutation(reply, [&](StoreDone done) {
    store_.cards->setPinned(*id, pinned->get<bool>(), std::move(done));
  });
}

void CardsController::reorderCards(const Json& payload, const ReplyCallback& reply) {
  const auto ids = stringArrayMember(payload, "ids");
  if (!ids)
    return reply(std::nullopt, std::string(kOrderRefusal));
  panel_.mutation(reply, [&](StoreDone done) { store_.cards->reorder(*ids, std::move(done)); });
}

void CardsController::deleteCards(const Json& payload, const ReplyCallback& reply) {
  const auto ids = stringArrayMember(payload, "ids");
  if (!ids || ids->empty() || ids->size() > kMaxDeletedCards)
    return reply(std::nullopt, std::string(kDeleteListRefusal));

  // Protected content of the named cards is withdrawn before anything is deleted
  // and whether or not the deletion succeeds: first their protected editors close;
  // then, for each id in list order, its waiting read requests are abandoned and
  // its read lease revoked.
  protection_.closeProtectedEditors(std::set<std::string>(ids->begin(), ids->end()));
  for (const std::string& id : *ids) {
    reads_.advanceReadRequestGeneration(id);
    reads_.revokeReadSessions(reads_.readSessions().invalidate(id));
  }

  if (!deletionNeedsKey(*store_.cards, *ids))
    return panel_.mutation(
        reply, [&](StoreDone done) { store_.cards->deleteCards(*ids, nullptr, std::move(done)); });
  protection_.withProtectedKey(
      kProtectedDeleteReason, [weak = weakSelf(), ids = *ids, reply](KeyResult result) mutable {
        if (const auto* failure = std::get_if<Failure>(&result))
          return reply(std::nullopt, failure->description());
        const auto self = weak.lock();
        if (!self || !self->store_.cards)
          return;
        // The deletion waits its turn behind what changes the store meanwhile; the
        // store looks at the ids again then.
        self->store_.writes->queue(
            [weak, ids = std::move(ids), reply, key = std::move(std::get<SecretBytes>(result))] {
              const auto self = weak.lock();
              if (!self || !self->store_.cards)
                return;
              self->panel_.mutation(reply, [&](StoreDone done) {
                self->store_.cards->deleteCards(ids, &key, std::move(done));
              });
            });
      });
}

} // namespace zindle
