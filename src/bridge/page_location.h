// Where the web front end lives among the application's resources, and which frame
// URL counts as that page: the one page the message bridge answers.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace zindle {

inline constexpr const char* kWebPagePath = "web/index.html";

// `resources` with symbolic links resolved, or as given (without dot components)
// when it cannot be resolved. Resolved once, it is the one root that both the page's
// load and the navigation policy go by.
std::filesystem::path resolvedResources(const std::filesystem::path& resources);

// The front end's index.html under `resources`, symbolic links resolved, or nothing
// when it is missing.
std::optional<std::filesystem::path> expectedPagePath(const std::filesystem::path& resources);

// Whether `frameUrl` is that page: a file URL without query or fragment whose file,
// symbolic links resolved, is `expectedPage`.
bool isExpectedPage(std::string_view frameUrl, const std::filesystem::path& expectedPage);

} // namespace zindle
