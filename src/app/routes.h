// The bridge's routes of this application: every command the page may send, with its
// flags, and the controller method that answers it. The native card list calls the
// controllers itself.
#pragma once

#include "bridge/dispatcher.h"

namespace zindle {

class AppDelegate;

// Adds every route to `routes`; the handlers hold `app`, which must outlive them.
void addBridgeRoutes(AppDelegate& app, BridgeRoutes& routes);

} // namespace zindle
