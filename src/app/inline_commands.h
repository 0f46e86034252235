// The page's requests that the routes hand to the application rather than to one
// controller: application information and the preferences. Each answers through
// `reply` once.
#pragma once

#include "app/app_delegate.h"

namespace zindle {

// {"protectedCardsAvailable", "protectedCardsMessage", "version", "build"}.
void appInfoCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply);
// {"preferences": {...}} or {"preferences": {"privateContent": {...}}}: the
// sanitized state after saving the preference keys, the clipboard history's
// excepted.
void savePreferencesCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply);

} // namespace zindle
