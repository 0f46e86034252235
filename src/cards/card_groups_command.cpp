#include "cards/cards_controller.h"

namespace zindle {
namespace {

constexpr const char* kReturnToApp = "앱으로 돌아와 다시 시도해주세요.";
constexpr const char* kEditorOpen = "편집 중인 내용을 저장하거나 닫은 뒤 그룹을 변경해주세요.";

} // namespace

void CardsController::cardGroups(const Json& payload, const ReplyCallback& reply) {
  // Checked and changed in one pass, so nothing can start in between. Groups change
  // only while the user can see the panel and no authentication is pending; an open
  // card editor of either kind refuses with its own text: a move would close it and
  // lose what it holds.
  if (panel_.loadFailed() || !store_.cards || !application_.isActive() ||
      !reads_.readWindowAvailable() || protection_.authenticating())
    return reply(std::nullopt, std::string(kReturnToApp));
  if (host_.cardEditorOpen())
    return reply(std::nullopt, std::string(kEditorOpen));
  panel_.mutation(reply,
                  [&](StoreDone done) { store_.cards->manageGroups(payload, std::move(done)); });
}

} // namespace zindle
