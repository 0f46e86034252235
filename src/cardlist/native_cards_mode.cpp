#include "app/app_delegate.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zindle {

bool AppDelegate::nativeCardsMode(const Json* settings) {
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

bool AppDelegate::usesNativeCards() const {
  const Json* content = objectMember(state(), "privateContent");
  return nativeCardsMode(content ? objectMember(*content, "settings") : nullptr);
}

} // namespace zindle
