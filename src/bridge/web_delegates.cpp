#include "app/app_delegate.h"

#include "bridge/navigation_policy.h"

namespace zindle {

void AppDelegate::makeWebView() {
  if (shell_.web)
    return;
  shell_.web = platform_.webViews.makeWebView(*this);
  installBootstrap(*shell_.web);
}

NavigationPolicy AppDelegate::decidePolicyForNavigation(const NavigationAction& action) {
  NavigationDecision decision = decideNavigation(action, platform_.bundle.resourcesDirectory());
  if (decision.openExternally)
    platform_.workspace.openUrl(*decision.openExternally);
  return decision.policy;
}

void AppDelegate::createWebView(const NavigationAction& action) {
  if (const auto link = newWindowLink(action))
    platform_.workspace.openUrl(*link);
}

} // namespace zindle
