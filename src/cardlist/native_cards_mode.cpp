#include "cardlist/native_cards_controller.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zindle {

bool NativeCardsController::nativeCardsMode(const Json* settings) {
  // Themes drawn by the page itself; every other theme, "mono" first, uses the
  // native list.
  static constexpr std::array<std::string_view, 4> kWebListThemes = {"pink", "frost", "mochi",
                                                                     "retro"};
  std::optional<std::string> theme;
  if (settings)
    theme = stringMember(*settings, "theme");
  const std::string name = theme.value_or("mono");
  return std::find(kWebListThemes.begin(), kWebListThemes.end(), name) == kWebListThemes.end();
}

bool NativeCardsController::usesNativeCards() const {
  if (!store_.cards)
    return nativeCardsMode(nullptr);
  const Json* content = objectMember(store_.cards->state(), "privateContent");
  return nativeCardsMode(content ? objectMember(*content, "settings") : nullptr);
}

} // namespace zindle
