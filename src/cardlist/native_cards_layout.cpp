/*
 * Checks the page's report of where the list belongs and converts that place from page units to
 * the panel's coordinates.
 */
#include "cardlist/native_cards_layout.h"

#include "base/unicode.h"

#include <cmath>

namespace zindle {

std::optional<NativeLayoutReport> parseNativeLayoutReport(const Json& payload) {
  const Json* visible = member(payload, "visible");
  if (!visible || !visible->is_boolean() || !visible->get<bool>())
    return std::nullopt;
  const auto x = finiteNumber(payload, "x");
  const auto y = finiteNumber(payload, "y");
  const auto width = finiteNumber(payload, "width");
  const auto height = finiteNumber(payload, "height");
  const auto viewportWidth = finiteNumber(payload, "viewportWidth");
  const auto viewportHeight = finiteNumber(payload, "viewportHeight");
  if (!x || !y || !width || !height || !viewportWidth || !viewportHeight)
    return std::nullopt;
  // One unit of slack allows for rounding: in a viewport 800 wide, x 10 with width 791 passes,
  // width 792 does not.
  if (*width <= 0 || *height <= 0 || *viewportWidth <= 0 || *viewportHeight <= 0 || *x < 0 ||
      *y < 0 || *x + *width > *viewportWidth + 1 || *y + *height > *viewportHeight + 1)
    return std::nullopt;

  NativeLayoutReport report{*x,
                            *y,
                            *width,
                            *height,
                            *viewportWidth,
                            *viewportHeight,
                            stringMember(payload, "groupID").value_or("all"),
                            unicode::firstCharacters(stringMember(payload, "query").value_or(""),
                                                     kNativeSearchCharacterLimit)};
  return report;
}

// Scales each axis and turns y from the top edge to the bottom edge. With a 400 by 600 viewport in
// an 800 by 1200 view, y 100 and height 450 give 1200 - 550 * 2 = 100. The parser's check for
// positive viewport sizes keeps the divisions valid.
Rect nativeListFrame(const NativeLayoutReport& report, Size webSize) {
  const double sx = webSize.width / report.viewportWidth;
  const double sy = webSize.height / report.viewportHeight;
  return {report.x * sx, webSize.height - (report.y + report.height) * sy, report.width * sx,
          report.height * sy};
}

} // namespace zindle
