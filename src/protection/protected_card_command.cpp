#include "protection/protection_controller.h"

#include "base/failure.h"
#include "protection/read_access.h"

namespace zindle {
namespace {

constexpr const char* kProtectedCardMissing = "보호 카드를 찾을 수 없어요.";
constexpr const char* kEditReason = "보호 카드를 5분 동안 편집합니다.";
constexpr const char* kViewReason = "보호 카드를 이 컴퓨터 창에서 확인합니다.";

} // namespace

void ProtectionController::protectedCardCommand(const Json& payload, const ReplyCallback& reply) {
  // All of it is checked before anything asks for the user.
  const std::optional<std::string> id = stringMember(payload, "id");
  const std::optional<std::string> action = stringMember(payload, "action");
  const std::optional<Json> card = id && store_.cards ? store_.cards->card(*id) : std::nullopt;
  if (!card || !boolMember(*card, "protected") || (action != "view" && action != "edit"))
    return reply(std::nullopt, std::string(kProtectedCardMissing));
  const bool editing = action == "edit";

  reads_.withProtectedReadSession(
      *id, editing ? kEditReason : kViewReason,
      [weak = weakSelf(), id = *id, editing, reply](ReadAccess::ReadSessionResult result) {
        if (const auto* failure = std::get_if<Failure>(&result))
          return reply(std::nullopt, failure->description());
        const auto self = weak.lock();
        if (!self || !self->store_.cards)
          return reply(std::nullopt, std::string(kReadTimeOver));
        auto& lease = std::get<ProtectedReadSessions::Entry>(result);
        std::optional<ProtectedCard> opened;
        try {
          const SecretBytes* key = lease.key.get();
          if (!key)
            throw userFailure(kReadTimeOver);
          opened.emplace(self->store_.cards->protectedCards().readProtected(id, *key));
        } catch (...) {
          // Nothing was shown: the lease would only keep the key.
          self->reads_.revokeReadSessions(self->reads_.readSessions().invalidateLease(lease));
          return reply(std::nullopt, errorText(std::current_exception()));
        }
        // The read may have come long after the command: a lock or expiry
        // meanwhile shows nothing. A presenter that opened nothing is no
        // success either.
        if (!self->reads_.validReadSession(lease) ||
            !self->host_.presentCard(opened->card, std::move(opened->attachment), editing,
                                     std::move(lease)))
          return reply(std::nullopt, std::string(kReadTimeOver));
        reply(Json(true), std::nullopt);
      });
}

} // namespace zindle
