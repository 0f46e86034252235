// The bridge's routes of this application: every command the page and the native
// card list may send, with its flags, and the controller that handles it (a few
// still handled by the application itself).
#pragma once

#include "bridge/dispatcher.h"

namespace zindle {

class AppDelegate;

// Adds every route to `routes`; the handlers hold `app`, which must outlive them.
void addBridgeRoutes(AppDelegate& app, BridgeRoutes& routes);

} // namespace zindle
