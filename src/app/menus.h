// The application's two menus as data. The main menu holds the application's items
// (the update items, "종료") and "편집"; its keys work in every window of the
// application. The status menu, which the launcher button also shows on a right
// click, carries the update items, opens the panel, puts the launcher back, imports
// an older storage folder and quits. Both are
// built once at launch, before the panel and the launcher.
#pragma once

#include "platform/menus.h"

#include <functional>
#include <string_view>

namespace zindle {

inline constexpr const char* kQuitTitle = "종료";
inline constexpr const char* kEditTitle = "편집";
inline constexpr const char* kOpenTitle = "Zindle 열기";
inline constexpr const char* kResetOrbTitle = "플로팅 버튼 위치 초기화";
inline constexpr const char* kImportLegacyTitle = "이전 저장소 가져오기…";

// What the controller's items do.
struct MenuActions {
  std::function<void()> terminate;
  std::function<void()> pasteIntoApp;
  std::function<void()> showInfo;
  std::function<void()> resetOrb;
  std::function<void()> importLegacy;
  // Appends the self-update items (the version line, the check items, a separator).
  std::function<void(std::vector<MenuItem>&)> addUpdateItems;
};

Menu mainMenuModel(const MenuActions& actions);
Menu statusMenuModel(const MenuActions& actions);

// The first item titled `title`, depth first through submenus; null when none is.
const MenuItem* findMenuItem(const Menu& menu, std::string_view title);

} // namespace zindle
