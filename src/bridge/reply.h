// The reply callback every command answers through: a result (possibly nothing) and
// no error text, or no result and the user-facing error text. A command calls it
// exactly once, on the main thread, now or later.
#pragma once

#include "base/json_reply.h"

namespace zindle {

using ReplyCallback = JsonReply;

} // namespace zindle
