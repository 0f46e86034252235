#include "app/app_delegate.h"

namespace zindle {
namespace {

constexpr const char* kReturnToApp = "앱으로 돌아와 다시 시도해주세요.";

} // namespace

void AppDelegate::cardGroups(const Json& payload, const ReplyCallback& reply) {
  // Checked and changed in one pass, so nothing can start in between. Groups change
  // only while the user can see the panel and no authentication is pending; an open
  // card editor refuses with its own text.
  if (shell_.loadFailed || !store_.cards || !platform_.application.isActive() ||
      !readWindowAvailable() || authenticating())
    return reply(std::nullopt, std::string(kReturnToApp));
  mutation(reply, [&] { store_.cards->manageGroups(payload); });
}

} // namespace zindle
