/*
 * Replies with the version, the build and whether protected cards can be used, which it learns by
 * running the keychain identity check and turning a thrown Failure into false and an explaining
 * text.
 */
#include "protection/protection_controller.h"

#include "base/failure.h"

namespace zindle {

void ProtectionController::appInfoCommand(const Json&, const ReplyCallback& reply) const {
  bool available = true;
  try {
    ProtectedKey::requireSignedKeychainIdentity(platform_.keychain, platform_.authenticator);
  } catch (const Failure&) {
    available = false;
  }
  reply(Json{{"protectedCardsAvailable", available},
             {"protectedCardsMessage", available ? "" : kProtectedCardsUnavailableText},
             {"version", platform_.bundle.version()},
             {"build", platform_.bundle.build()}},
        std::nullopt);
}

} // namespace zindle
