// The menu action that imports an older storage folder into an empty store. The
// file work is LegacyImporter's; this side refuses, asks for the folder, replaces
// the store and tells the page. It all runs on the main thread, the file work too.
#include "app/app_delegate.h"

#include "base/failure.h"
#include "base/uuid.h"
#include "storage/legacy_import.h"

namespace zindle {
namespace {

constexpr const char* kBusyText =
    "진행 중인 인증이나 파일 선택을 먼저 완료한 뒤 가져오기를 다시 실행해주세요.";
constexpr const char* kCardsPresentText = "현재 저장소에 카드가 있어요. 기존 카드를 덮어쓰지 "
                                          "않도록 빈 저장소에서만 가져올 수 있어요.";
constexpr const char* kChooserTitle = "이전 저장소 가져오기";
constexpr const char* kChooserAccept = "가져오기";
constexpr const char* kCardsAddedText = "파일을 선택하는 동안 카드가 추가되어 가져오기를 "
                                        "취소했어요. 현재 저장소는 유지됩니다.";

} // namespace

void AppDelegate::importLegacy() {
  // The menus that reach this exist only after a successful launch.
  if (!store_.cards || !panel_->state().window)
    return;
  if (protection_->authenticating() || panel_->state().window->hasAttachedSheet())
    return errorAlert(kBusyText);
  try {
    LegacyImporter::requireEmptyStore(*store_.cards, kCardsPresentText);
  } catch (const std::exception& error) {
    return errorAlert(errorText(error));
  }
  platform_.fileDialogs.chooseFolder(
      *panel_->state().window, FolderChoice{kChooserTitle, kLegacyChooserMessage, kChooserAccept},
      [weak = weakSelf()](std::optional<std::filesystem::path> folder) {
        const auto self = weak.lock();
        if (!self || !folder)
          return;
        // Replacing the store under a save still waiting for its write would lose
        // it: the import follows the save.
        if (StoreWrites* writes = self->storeWrites())
          return writes->whenIdle([weak, folder = *folder] {
            if (const auto self = weak.lock())
              self->completeLegacyImport(folder);
          });
        self->completeLegacyImport(*folder);
      });
}

void AppDelegate::completeLegacyImport(const std::filesystem::path& folder) {
  if (!store_.cards)
    return;
  try {
    LegacyImporter importer(*store_.cards, platform_.keychain);
    importer.read(folder);
    // Cards or other records may have been added while the chooser was open.
    LegacyImporter::requireEmptyStore(*store_.cards, kCardsAddedText);
    // From here protected content is locked, even if the import then fails.
    protection_->lockProtected(ProtectionController::ProtectedLockReason::manual);
    LegacyImporter::Outcome outcome = importer.write();

    store_.cards = std::make_unique<CardStore>(*store_.vault, std::move(outcome.document));
    panel_->state().stateEpoch = makeUuid();
    panel_->publishState(true);
    if (store_.cards->protectedCards().needsProtectedMigration())
      protection_->offerProtectedMigration();
    if (outcome.unsynced)
      errorAlert(outcome.unsynced->description());
  } catch (const std::exception& error) {
    errorAlert(errorText(error));
  }
}

} // namespace zindle
