#include "cardlist/native_cards_controller.h"

#include "base/failure.h"
#include "bridge/panel_controller.h"
#include "protection/protection_controller.h"
#include "windows/card_windows_controller.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace zindle {
namespace {

constexpr const char* kPreferencesRefusal = "저장 형식 오류";
constexpr const char* kThemeEditorOpen = "편집 중인 내용을 저장하거나 닫은 뒤 테마를 변경해주세요.";

// The clipboard history changes only through its own command, and a nested
// "privateContent" must not be unwrapped a second time by the store.
constexpr std::array<const char*, 4> kKeysNotSavedAsPreferences = {
    "privateContent", "clips", "clipboardAutoCapture", "clipboardRevision"};

} // namespace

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

void NativeCardsController::savePreferencesCommand(const Json& payload,
                                                   const ReplyCallback& reply) {
  CardStore* cards = store_.cards.get();
  const Json* given = objectMember(payload, "preferences");
  if (std::as_const(panel_).state().loadFailed || !cards || !given)
    return reply(std::nullopt, std::string(kPreferencesRefusal));

  const bool nativeBefore = usesNativeCards();
  // The page sends either form; beside an inner "privateContent" the outer keys are
  // ignored.
  const Json* inner = objectMember(*given, "privateContent");
  Json preferences = inner ? *inner : *given;
  for (const char* key : kKeysNotSavedAsPreferences)
    preferences.erase(key);

  // A change of card-list mode (the nativeCardsMode of a given "settings", or the
  // mode before without one) would lock what an open editor holds.
  if (const auto settings = preferences.find("settings"); settings != preferences.end()) {
    const bool nativeAfter = nativeCardsMode(settings->is_object() ? &*settings : nullptr);
    if (nativeAfter != nativeBefore && cardWindows_.cardEditorOpen())
      return reply(std::nullopt, std::string(kThemeEditorOpen));
  }

  cards->savePreferences(preferences,
                         [weak = weakSelf(), nativeBefore, reply](std::exception_ptr error) {
                           if (error)
                             return reply(std::nullopt, errorText(error));
                           const auto self = weak.lock();
                           if (!self)
                             return;
                           if (self->usesNativeCards() != nativeBefore) {
                             self->protection_.lockProtected(ProtectedLockReason::manual);
                             self->panel_.jsEvent("quovin-native-clear-web-reads", true);
                           }
                           // What lies above follows the preferences before the bootstrap; the
                           // native list's layout is asked for after it.
                           self->host_.preferencesSaved();
                           if (WebView* web = self->panel_.web())
                             self->panel_.installBootstrap(*web);
                           self->requestNativeCardsLayout();
                           self->panel_.replyWithState(reply);
                         });
}

} // namespace zindle
