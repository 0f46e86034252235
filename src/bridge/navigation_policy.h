// The web view's navigation policy: the page may move only among files inside the
// resources folder; a click on a web link opens it in the user's browser instead;
// nothing opens a second view. Pure rules over what the web view reports, so every
// case can be decided without one.
#pragma once

#include "platform/web_view.h"

#include <filesystem>
#include <optional>
#include <string>

namespace zindle {

struct NavigationDecision {
  NavigationPolicy policy = NavigationPolicy::cancel;
  // An address to hand to the default browser.
  std::optional<std::string> openExternally;
};

// Allows file URLs strictly inside `resources` (whole components; escapes decoded
// first; no dot components). A clicked link to http or https is opened externally
// and cancelled; everything else is cancelled.
NavigationDecision decideNavigation(const NavigationAction& action,
                                    const std::filesystem::path& resources);

// A request for a new window: the address to open externally when it is a clicked
// link to http or https, otherwise nothing. No window is ever made.
std::optional<std::string> newWindowLink(const NavigationAction& action);

} // namespace zindle
