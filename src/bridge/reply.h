// The reply callback every command answers through: a result (possibly nothing) and
// no error text, or no result and the user-facing error text. A command calls it
// exactly once, on the main thread, now or later.
#pragma once

#include "base/json.h"

#include <functional>
#include <optional>
#include <string>

namespace zindle {

using ReplyCallback =
    std::function<void(std::optional<Json> result, std::optional<std::string> error)>;

} // namespace zindle
