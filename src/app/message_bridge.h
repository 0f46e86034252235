// The reply handed to a route for one message of the page: it answers the page at
// most once, and refuses once the application is gone.
#pragma once

#include "bridge/message_bridge.h"
#include "bridge/reply.h"
#include "platform/web_view.h"

#include <memory>

namespace zindle {

class AppDelegate;

ReplyCallback makeBridgeReply(std::weak_ptr<AppDelegate> app, bool reveal,
                              ScriptReplyHandler replyHandler);

} // namespace zindle
