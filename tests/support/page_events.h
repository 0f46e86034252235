// Reading back the events the application sent its page: the scripts a FakeWebView
// was asked to run that dispatch a CustomEvent carrying JSON.
#pragma once

#include "base/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle::test {

struct PageEvent {
  std::string name;
  Json detail;
};

// The event `script` dispatches, or nothing when it is another kind of script
// (a plain Event, a call into the page).
std::optional<PageEvent> pageEventOf(std::string_view script);

// The events among `scripts`, in order.
std::vector<PageEvent> pageEvents(const std::vector<std::string>& scripts);

// The details of the events named `name` among `scripts`, in order.
std::vector<Json> pageEventDetails(const std::vector<std::string>& scripts, std::string_view name);

} // namespace zindle::test
