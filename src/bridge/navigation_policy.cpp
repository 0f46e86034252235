/*
 * Sorts a reported navigation into three outcomes: handed to the browser, allowed, or cancelled.
 * Clicked web links are picked out first, by one test shared with new-window requests; whatever
 * remains must parse as a file URL below the resources folder. Paths are compared by their text
 * alone, so links in the root must be resolved beforehand.
 */
#include "bridge/navigation_policy.h"

#include "base/file_url.h"

#include <algorithm>
#include <vector>

namespace zindle {
namespace {

std::optional<std::string> clickedWebLink(const NavigationAction& action) {
  if (action.type != NavigationType::linkActivated || !action.url)
    return std::nullopt;
  const auto scheme = urlScheme(*action.url);
  if (scheme != "https" && scheme != "http")
    return std::nullopt;
  return action.url;
}

std::vector<std::string> componentsOf(const std::filesystem::path& path) {
  std::vector<std::string> components;
  for (const auto& part : path.lexically_normal()) {
    // A trailing slash gives an empty last part. Dropping it makes "/res/" and "/res" the same two
    // components, "/" and "res".
    if (!part.empty())
      components.push_back(part.string());
  }
  return components;
}

// Whether `file` lies below `root`, compared component by component, so that
// neither "<root>" itself nor "<root>-other/x" passes.
bool isInside(const std::filesystem::path& file, const std::filesystem::path& root) {
  // An empty root would have no components and so match every file.
  if (!root.is_absolute())
    return false;
  const auto rootComponents = componentsOf(root);
  const auto fileComponents = componentsOf(file);
  // Also keeps std::equal, which gets no end for its second range, from reading past
  // fileComponents.
  if (fileComponents.size() <= rootComponents.size())
    return false;
  return std::equal(rootComponents.begin(), rootComponents.end(), fileComponents.begin());
}

} // namespace

NavigationDecision decideNavigation(const NavigationAction& action,
                                    const std::filesystem::path& resources) {
  if (!action.url)
    return {};
  if (auto link = clickedWebLink(action))
    return {NavigationPolicy::cancel, std::move(link)};
  const auto url = parseFileUrl(*action.url);
  if (!url || !isInside(url->path, resources))
    return {};
  return {NavigationPolicy::allow, std::nullopt};
}

std::optional<std::string> newWindowLink(const NavigationAction& action) {
  return clickedWebLink(action);
}

} // namespace zindle
