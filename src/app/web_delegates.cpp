#include "app/app_delegate.h"

#include "bridge/navigation_policy.h"

namespace zindle {
namespace {

// A page whose process keeps ending (one that crashes it as it loads, say) is not
// reloaded for ever: past this many reloads within the span, the panel stays empty
// as it does without its page.
constexpr std::size_t kPageReloadLimit = 3;
constexpr Duration kPageReloadSpan{60.0};

} // namespace

void AppDelegate::makeWebView() {
  if (shell_.web)
    return;
  shell_.web = platform_.webViews.makeWebView(*this, shell_.page);
  installBootstrap(*shell_.web);
}

NavigationPolicy AppDelegate::decidePolicyForNavigation(const NavigationAction& action) {
  NavigationDecision decision = decideNavigation(action, shell_.resources);
  if (decision.openExternally)
    platform_.workspace.openUrl(*decision.openExternally);
  return decision.policy;
}

void AppDelegate::createWebView(const NavigationAction& action) {
  if (const auto link = newWindowLink(action))
    platform_.workspace.openUrl(*link);
}

void AppDelegate::webViewDidFinishLoad() {
  // A page loaded afresh (after a lost web process too) answers the question that
  // went unanswered, and the shield does not stay up for nothing.
  readAccess_->restoreWebAfterRemasking();
}

void AppDelegate::webProcessTerminated() {
  if (shell_.terminationPending || !shell_.web || !shell_.page)
    return;
  const Duration now = platform_.clock.uptime();
  auto& reloads = shell_.pageReloads;
  while (!reloads.empty() && now - reloads.front() >= kPageReloadSpan)
    reloads.pop_front();
  shell_.pageGone = reloads.size() >= kPageReloadLimit;
  if (shell_.pageGone)
    return;
  reloads.push_back(now);
  // The page starts over from the current state under the same epoch: the store
  // was not replaced, so what the page sends from here on still counts.
  installBootstrap(*shell_.web);
  shell_.web->loadFile(*shell_.page);
}

} // namespace zindle
