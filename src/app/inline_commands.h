// The page's requests that the routes hand to the application rather than to one
// controller: application information, preferences, the countdown timer, the
// exchange rates and the clipboard's text. Each answers through `reply` once.
#pragma once

#include "app/app_delegate.h"

namespace zindle {

// {"protectedCardsAvailable", "protectedCardsMessage", "version", "build"}.
void appInfoCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply);
// {"preferences": {...}} or {"preferences": {"privateContent": {...}}}: the
// sanitized state after saving the preference keys, the clipboard history's
// excepted.
void savePreferencesCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply);
// {"sound", "inAppSoundReady", "deadline" (milliseconds since 1970), "completed"}:
// always true.
void timerCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply);
// {"refresh"}: the rate table, later or at once, or the failure text.
void exchangeRatesCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply);
// The clipboard's text where the history could take it, answered once it is read.
void clipboardCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply);

} // namespace zindle
