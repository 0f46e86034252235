#include "protection/protection_controller.h"

#include "bridge/panel_controller.h"

namespace zindle {
namespace {

constexpr const char* kOfferTitle = "기존 보호 카드 보안 전환";
constexpr const char* kOfferText =
    "이 컴퓨터 인증 후 기존 보호 자료를 확인하고 이전 복구 기록을 정리합니다. 전환과 검증이 "
    "완료되기 전에는 원본을 유지합니다. 삭제한 내용이 과거 기록에 남지 않도록 한 번만 "
    "진행해주세요.";
constexpr const char* kAccept = "인증하고 전환";
constexpr const char* kLater = "나중에";
constexpr const char* kMigrationReason = "기존 보호 카드의 보안 저장 방식을 전환합니다.";

} // namespace

void ProtectionController::offerProtectedMigration() {
  PanelWindow* window = panel_.window();
  if (!window)
    return;
  AlertSheetOptions options;
  options.message = kOfferTitle;
  options.informative = kOfferText;
  options.buttons = {kAccept, kLater};
  // The migration itself is the authentication's own duty on the way to the key;
  // the offer only starts one. Any other answer, a lock's cancel included, leaves
  // the store as it is until the next launch offers again.
  platform_.sheets.beginAlert(
      *window, options, [weak = weakSelf()](long response, std::vector<std::filesystem::path>) {
        const auto self = weak.lock();
        if (!self || response != sheet_response::alertFirstButton)
          return;
        self->withProtectedKey(kMigrationReason, [weak = self->weakSelf()](KeyResult result) {
          const auto* failure = std::get_if<Failure>(&result);
          if (!failure)
            return;
          if (const auto self = weak.lock())
            self->host_.errorAlert(failure->description());
        });
      });
}

bool ProtectionController::needsMigrationOffer() const {
  return store_.cards && (store_.cards->protectedCards().needsProtectedMigration() ||
                          store_.cards->protectedCards().needsProtectedBackupCleanup());
}

} // namespace zindle
