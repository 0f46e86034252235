// The scripts the system runs in the page: the bootstrap that hands the front end
// its state and epoch before any of its own scripts run, and the scripts that
// dispatch page events on `window`. Data reaches the page only as JSON (or as a
// string literal of JSON), never spliced into script text as it stands.
#pragma once

#include "base/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace zindle {

// Sets window.__initialState (from `state`, or an empty object when the state cannot
// be written as JSON), window.__quovinStateEpoch and window.__quovinNativeCards.
std::string bootstrapScript(const Json& state, std::string_view epoch);

// The same from the state's JSON text, which the caller made.
std::string bootstrapScriptFromText(std::string_view stateText, std::string_view epoch);

// Dispatches a CustomEvent named `name` whose detail is `detail`; nothing when the
// two cannot be written as UTF-8 JSON.
std::optional<std::string> eventScript(std::string_view name, const Json& detail);
// The same for a detail given as its JSON text, which the caller made; `name` is
// one of the system's own event names.
std::string eventScriptFromText(std::string_view name, std::string_view detailText);

// Dispatches a plain Event named `name`, which must be one of the system's own
// event names.
std::string plainEventScript(std::string_view name);

} // namespace zindle
