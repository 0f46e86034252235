// The routes whose handling app still holds rather than a controller: the plain
// copy, the staged import, the countdown timer, the exchange rates and the
// clipboard's text.
// Each has the shape of a routing-table case and answers through `reply` once.
#pragma once

#include "app/app_delegate.h"

namespace zindle {

// The largest text "copy" accepts, in UTF-8 bytes.
inline constexpr std::size_t kMaxCopiedTextBytes = 999'999;

// The Base64 text of "importFile" is measured before it is decoded: the largest
// text in characters (Base64 is ASCII, so also in bytes) and the largest file.
inline constexpr std::size_t kMaxImportedBase64Characters = 27'999'999;
inline constexpr std::size_t kMaxImportedFileBytes = 20'000'000;
// {"name", "data" (strict standard Base64)}: a staged file's {"id", "name",
// "preview"?} or the refusal.
void importFileCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply);
// {"text"}: whether the pasteboard took it.
void copyCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply);
// {"sound", "inAppSoundReady", "deadline" (milliseconds since 1970), "completed"}:
// always true.
void timerCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply);
// {"refresh"}: the rate table, later or at once, or the failure text.
void exchangeRatesCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply);
// The clipboard's text where the history could take it, answered once it is read.
void clipboardCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply);

} // namespace zindle
