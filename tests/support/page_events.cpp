/*
 * Picks the page events out of recorded scripts by matching the fixed text around their JSON; the
 * list functions build on the single one and keep the scripts' order.
 */
#include "support/page_events.h"

namespace zindle::test {

namespace {

// What the bridge wraps around the event's JSON ({"detail", "name"}).
constexpr std::string_view kPrefix = "(()=>{const e=";
// Both texts must match the bridge's to the letter: after a change there, scripts would count as
// no event, and the lists come back empty without an error.
constexpr std::string_view kSuffix =
    ";window.dispatchEvent(new CustomEvent(e.name,{detail:e.detail}));})()";

} // namespace

std::optional<PageEvent> pageEventOf(std::string_view script) {
  if (!script.starts_with(kPrefix) || !script.ends_with(kSuffix))
    return std::nullopt;
  const Json event =
      parseJson(script.substr(kPrefix.size(), script.size() - kPrefix.size() - kSuffix.size()));
  return PageEvent{event.at("name").get<std::string>(), event.at("detail")};
}

std::vector<PageEvent> pageEvents(const std::vector<std::string>& scripts) {
  std::vector<PageEvent> events;
  for (const std::string& script : scripts)
    if (std::optional<PageEvent> event = pageEventOf(script))
      events.push_back(std::move(*event));
  return events;
}

std::vector<Json> pageEventDetails(const std::vector<std::string>& scripts, std::string_view name) {
  std::vector<Json> details;
  // The list is this call's own, so details can be moved out.
  for (PageEvent& event : pageEvents(scripts))
    if (event.name == name)
      details.push_back(std::move(event.detail));
  return details;
}

} // namespace zindle::test
