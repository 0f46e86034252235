// What follows each published change of the store in this application, and in
// which order.
#pragma once

#include "bridge/publication.h"

namespace zindle {

class AppDelegate;

// Adds the listeners in their order; they hold `app`, which must outlive them.
void addPublicationListeners(AppDelegate& app, PublicationListeners& listeners);

} // namespace zindle
