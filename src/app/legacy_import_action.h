// The menu action that asks for an older storage folder and imports it into the
// store while that is empty. Every outcome but success or a cancelled chooser is
// shown in an alert.
#pragma once

#include "storage/legacy_import.h"

#include <exception>
#include <filesystem>

namespace zindle {

class AppDelegate;
struct StoreState;

inline constexpr const char* kLegacyChooserMessage =
    "이전 Tindlebox 저장 폴더를 선택하세요. state.vault와 첨부파일이 있는 폴더이며 원본은 변경하지 "
    "않습니다.";

class LegacyImportAction {
public:
  // `store` is the root's own: the import replaces its cards.
  LegacyImportAction(AppDelegate& app, StoreState& store) : app_(app), store_(store) {}

  void importLegacy();

private:
  // In its turn of the store's queue: reads the folder and starts the writes.
  void completeLegacyImport(const std::filesystem::path& folder);
  // The writes' landing: the store replaced, or the failure shown.
  void importWritten(LegacyImporter& importer, LegacyImporter::Outcome outcome,
                     std::exception_ptr error);

  AppDelegate& app_;
  StoreState& store_;
};

} // namespace zindle
