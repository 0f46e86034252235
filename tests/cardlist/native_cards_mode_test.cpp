/*
 * Checks which stored theme settings give way to the web-drawn list, first through the static rule
 * and then through a running app.
 */
#include "app/app_delegate.h"

#include "cardlist/native_cards_controller.h"
#include "cards/cards_controller.h"
#include "support/app_harness.h"

#include <gtest/gtest.h>

namespace zindle::native_cards_mode_test {
namespace {

TEST(NativeCardsMode, OnlyTheWebDrawnThemesLeaveTheNativeList) {
  // Only four exact names leave the native list. Matching is case-sensitive, so "Pink" stays
  // native, as do unknown names, a theme that isn't a string and missing settings.
  const std::vector<std::pair<Json, bool>> cases = {
      {nullptr, true},
      {Json::object(), true},
      {{{"theme", "mono"}}, true},
      {{{"theme", "pink"}}, false},
      {{{"theme", "frost"}}, false},
      {{{"theme", "mochi"}}, false},
      {{{"theme", "retro"}}, false},
      {{{"theme", "Pink"}}, true},
      {{{"theme", "midnight"}}, true},
      {{{"theme", 3}}, true},
      {"pink", true}, // settings that are not a dictionary count as none
  };
  // A JSON null is passed as a null pointer, the form that absent settings take.
  for (const auto& [settings, native] : cases)
    EXPECT_EQ(NativeCardsController::nativeCardsMode(settings.is_null() ? nullptr : &settings),
              native)
        << settings;
}

TEST(NativeCardsMode, TheControllerFollowsTheStoredSettings) {
  test::AppHarness h;
  EXPECT_TRUE(h.app->nativeCardsController().usesNativeCards());
  h.setTheme("retro");
  EXPECT_FALSE(h.app->nativeCardsController().usesNativeCards());
  // Replacing the settings with a string drops "retro" too, and the answer changes without a
  // restart or a layout report.
  h.cards().savePreferences({{"settings", "not a dictionary"}});
  EXPECT_TRUE(h.app->nativeCardsController().usesNativeCards());
}

} // namespace
} // namespace zindle::native_cards_mode_test
