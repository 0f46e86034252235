#include "bridge/panel_controller.h"

#include "bridge/navigation_policy.h"
#include "platform/workspace.h"

namespace zindle {
namespace {

// A page whose process keeps ending (one that crashes it as it loads, say) is not
// reloaded for ever: past this many reloads within the span, the panel stays empty
// as it does without its page.
constexpr std::size_t kPageReloadLimit = 3;
constexpr Duration kPageReloadSpan{60.0};

} // namespace

void PanelController::makeWebView() {
  if (state_.web)
    return;
  state_.web = services_.webViews.makeWebView(*this, state_.page);
  installBootstrap(*state_.web);
}

NavigationPolicy PanelController::decidePolicyForNavigation(const NavigationAction& action) {
  NavigationDecision decision = decideNavigation(action, state_.resources);
  if (decision.openExternally)
    services_.workspace.openUrl(*decision.openExternally);
  return decision.policy;
}

void PanelController::createWebView(const NavigationAction& action) {
  if (const auto link = newWindowLink(action))
    services_.workspace.openUrl(*link);
}

void PanelController::webViewDidFinishLoad() {
  state_.pageLost = false;
  // A page loaded afresh (after a lost web process too) answers the question that
  // went unanswered, and the shield does not stay up for nothing.
  host_.restoreWebAfterRemasking();
}

void PanelController::webProcessTerminated() {
  state_.pageLost = true;
  if (host_.terminationPending() || !state_.web || !state_.page)
    return;
  const Duration now = services_.clock.uptime();
  auto& reloads = state_.pageReloads;
  while (!reloads.empty() && now - reloads.front() >= kPageReloadSpan)
    reloads.pop_front();
  state_.pageGone = reloads.size() >= kPageReloadLimit;
  if (state_.pageGone)
    return;
  reloads.push_back(now);
  // The page starts over from the current state under the same epoch: the store
  // was not replaced, so what the page sends from here on still counts.
  installBootstrap(*state_.web);
  state_.web->loadFile(*state_.page);
}

} // namespace zindle
