// The page's request that the routes hand to the application rather than to one
// controller: the preferences. It answers through `reply` once.
#pragma once

#include "app/app_delegate.h"

namespace zindle {

// {"preferences": {...}} or {"preferences": {"privateContent": {...}}}: the
// sanitized state after saving the preference keys, the clipboard history's
// excepted.
void savePreferencesCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply);

} // namespace zindle
