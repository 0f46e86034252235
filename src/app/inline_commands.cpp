#include "app/inline_commands.h"

#include "base/failure.h"
#include "bridge/panel_controller.h"
#include "cardlist/native_cards_controller.h"
#include "companions/companions_controller.h"
#include "launcher/launcher_controller.h"
#include "protection/protection_controller.h"
#include "windows/card_windows_controller.h"

#include <array>

namespace zindle {
namespace {

constexpr const char* kPreferencesRefusal = "저장 형식 오류";
constexpr const char* kThemeEditorOpen = "편집 중인 내용을 저장하거나 닫은 뒤 테마를 변경해주세요.";

// The clipboard history changes only through its own command, and a nested
// "privateContent" must not be unwrapped a second time by the store.
constexpr std::array<const char*, 4> kKeysNotSavedAsPreferences = {
    "privateContent", "clips", "clipboardAutoCapture", "clipboardRevision"};

} // namespace

void savePreferencesCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
  CardStore* cards = app.store().cards.get();
  const Json* given = objectMember(payload, "preferences");
  if (app.panel().loadFailed() || !cards || !given)
    return reply(std::nullopt, std::string(kPreferencesRefusal));

  const bool nativeBefore = app.nativeCardsController().usesNativeCards();
  // The page sends either form; beside an inner "privateContent" the outer keys are
  // ignored.
  const Json* inner = objectMember(*given, "privateContent");
  Json preferences = inner ? *inner : *given;
  for (const char* key : kKeysNotSavedAsPreferences)
    preferences.erase(key);

  // A change of card-list mode (the nativeCardsMode of a given "settings", or the
  // mode before without one) would lock what an open editor holds.
  if (const auto settings = preferences.find("settings"); settings != preferences.end()) {
    const bool nativeAfter =
        NativeCardsController::nativeCardsMode(settings->is_object() ? &*settings : nullptr);
    if (nativeAfter != nativeBefore && app.cardWindows().cardEditorOpen())
      return reply(std::nullopt, std::string(kThemeEditorOpen));
  }

  cards->savePreferences(
      preferences, [weak = app.weakSelf(), nativeBefore, reply](std::exception_ptr error) {
        if (error)
          return reply(std::nullopt, errorText(error));
        const auto self = weak.lock();
        if (!self)
          return;
        AppDelegate& app = *self;
        if (app.nativeCardsController().usesNativeCards() != nativeBefore) {
          app.protection().lockProtected(ProtectionController::ProtectedLockReason::manual);
          app.panel().jsEvent("quovin-native-clear-web-reads", true);
        }
        // The launcher theme and the calendar reminders follow the preferences before
        // the bootstrap; the native list's layout is asked for after it.
        app.launcher().updateOrbTheme();
        app.companionsController().scheduleCalendar();
        if (WebView* web = app.panel().web())
          app.panel().installBootstrap(*web);
        app.nativeCardsController().requestNativeCardsLayout();
        app.panel().replyWithState(reply);
      });
}

} // namespace zindle
