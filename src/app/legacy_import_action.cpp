// The menu action that imports an older storage folder into an empty store. The
// file work is LegacyImporter's; this side refuses, asks for the folder, replaces
// the store and tells the page. The folder is read on the main thread in the
// import's turn of the store's queue; its writes are a store write of their own.
#include "app/legacy_import_action.h"

#include "app/app_delegate.h"
#include "base/failure.h"
#include "bridge/panel_controller.h"
#include "protection/protection_controller.h"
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

void LegacyImportAction::importLegacy() {
  PanelController& panel = app_.panel();
  // The menus that reach this exist only after a successful launch.
  if (!store_.cards || !panel.window())
    return;
  if (app_.protection().authenticating() || panel.window()->hasAttachedSheet())
    return app_.errorAlert(kBusyText);
  try {
    LegacyImporter::requireEmptyStore(*store_.cards, kCardsPresentText);
  } catch (const std::exception& error) {
    return app_.errorAlert(errorText(error));
  }
  app_.platform().fileDialogs.chooseFolder(
      *panel.window(), FolderChoice{kChooserTitle, kLegacyChooserMessage, kChooserAccept},
      [weak = app_.weakSelf()](std::optional<std::filesystem::path> folder) {
        const auto self = weak.lock();
        if (!self || !folder)
          return;
        // Replacing the store under a save still waiting for its write would lose
        // it: the import follows the save.
        self->store().writes->queue([weak, folder = *folder] {
          if (const auto self = weak.lock())
            self->legacyImport().completeLegacyImport(folder);
        });
      });
}

void LegacyImportAction::completeLegacyImport(const std::filesystem::path& folder) {
  if (!store_.cards)
    return;
  auto importer = std::make_shared<LegacyImporter>(*store_.cards, app_.platform().keychain);
  try {
    importer->read(folder);
    // Cards or other records may have been added while the chooser was open.
    LegacyImporter::requireEmptyStore(*store_.cards, kCardsAddedText);
  } catch (const std::exception& error) {
    return app_.errorAlert(errorText(error));
  }
  // From here protected content is locked, even if the import then fails.
  app_.protection().lockProtected(ProtectionController::ProtectedLockReason::manual);
  auto outcome = std::make_shared<LegacyImporter::Outcome>();
  try {
    store_.writes->write([importer, outcome] { *outcome = importer->write(); },
                         [weak = app_.weakSelf(), importer, outcome](std::exception_ptr error) {
                           if (const auto self = weak.lock())
                             self->legacyImport().importWritten(*importer, std::move(*outcome),
                                                                error);
                         });
  } catch (const std::exception& error) {
    app_.errorAlert(errorText(error));
  }
}

void LegacyImportAction::importWritten(LegacyImporter& importer, LegacyImporter::Outcome outcome,
                                       std::exception_ptr error) {
  if (error) {
    importer.keepLeftover();
    return app_.errorAlert(errorText(error));
  }
  PanelController& panel = app_.panel();
  store_.cards =
      std::make_unique<CardStore>(*store_.vault, std::move(outcome.document), store_.writes.get());
  panel.storeReplaced();
  if (store_.cards->protectedCards().needsProtectedMigration())
    app_.protection().offerProtectedMigration();
  if (outcome.unsynced)
    app_.errorAlert(outcome.unsynced->description());
}

} // namespace zindle
