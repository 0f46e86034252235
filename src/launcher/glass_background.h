// The frosted glass of the "frost" theme. The page reports up to four areas of its
// own (top-left page coordinates, with corner radii) through the "glass" command;
// GlassBackground turns each acceptable one into a GlassRegion in the content's
// bottom-left coordinates and shows it as a patch on the panel's glass layer behind
// the web view. Patches are reused from one update to the next by their place in the
// list. Each region's outline has quadratic corners with the control point at the
// corner, written as cubics.
#pragma once

#include "base/geometry.h"
#include "base/json.h"
#include "base/path.h"
#include "platform/panel_window.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zindle {

inline constexpr std::size_t kMaxGlassRegions = 4;
inline constexpr double kMaxGlassExtent = 10000;

struct GlassRegion {
  Rect rect;
  std::array<double, 4> radii{}; // top-left, top-right, bottom-right, bottom-left

  // The region `page` describes in a glass view `viewHeight` high, or nothing when it
  // is not acceptable.
  static std::optional<GlassRegion> make(const Json& page, double viewHeight);
  // The outline in the region's own bottom-left coordinates.
  Path maskPath() const;
};

class GlassBackground {
public:
  // `addPatch` puts a new patch over the others; `viewHeight` tells the glass view's
  // current height.
  GlassBackground(std::function<std::unique_ptr<GlassPatch>()> addPatch,
                  std::function<double()> viewHeight);

  // The whole "glass" payload ({"theme", "regions"}); never fails.
  void update(const Json& payload);

  std::size_t patchCount() const { return effects_.size(); }
  const std::vector<GlassRegion>& regions() const { return regions_; }

private:
  void clear();

  std::function<std::unique_ptr<GlassPatch>()> addPatch_;
  std::function<double()> viewHeight_;
  std::vector<std::unique_ptr<GlassPatch>> effects_;
  std::vector<GlassRegion> regions_;
};

} // namespace zindle
