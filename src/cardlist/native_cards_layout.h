// The native layout handshake's report from the page: the rectangle the page
// reserves for the native card list, the page's viewport, and the group and search
// the page shows. A report is taken only when the page wants the list shown and
// the rectangle lies inside the viewport, with one unit of slack for rounding.
#pragma once

#include "base/geometry.h"
#include "base/json.h"

#include <optional>
#include <string>

namespace zindle {

inline constexpr std::size_t kNativeSearchCharacterLimit = 256;

struct NativeLayoutReport {
  double x = 0; // top-left corner in page coordinates, y downwards
  double y = 0;
  double width = 0;
  double height = 0;
  double viewportWidth = 0;
  double viewportHeight = 0;
  std::string groupID = "all"; // as sent; not yet checked against the store's groups
  std::string query;           // cut to kNativeSearchCharacterLimit characters
};

// Nothing when the report must hide the list.
std::optional<NativeLayoutReport> parseNativeLayoutReport(const Json& payload);

// The list's frame in a web view of `webSize`, in its bottom-left coordinates: the
// page's viewport is scaled to the web view.
Rect nativeListFrame(const NativeLayoutReport& report, Size webSize);

} // namespace zindle
