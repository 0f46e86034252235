/*
 * Keeps the glass patches in step with the areas the page reports. update checks the payload as a
 * whole, has GlassRegion::make check and convert each area, then adjusts the number of patches and
 * gives each its frame and mask. A patch and its region share an index in effects_ and regions_,
 * so the two lists must keep the same order.
 */
#include "launcher/glass_background.h"

#include <algorithm>
#include <cmath>

namespace zindle {
namespace {

// A quadratic Bézier from `p` through control `q` to `e`, as the cubic that draws it.
PathElement quadratic(Point p, Point q, Point e) {
  PathElement curve;
  curve.kind = PathElement::Kind::curve;
  // Each control lies two thirds of the way from its end to `q`. From (0, 0) through (3, 0) to (3,
  // 3) they are (2, 0) and (3, 1).
  curve.control1 = {p.x + 2.0 / 3 * (q.x - p.x), p.y + 2.0 / 3 * (q.y - p.y)};
  curve.control2 = {e.x + 2.0 / 3 * (q.x - e.x), e.y + 2.0 / 3 * (q.y - e.y)};
  curve.to = e;
  return curve;
}

PathElement line(Point to) {
  return {PathElement::Kind::line, to, {}, {}};
}

} // namespace

std::optional<GlassRegion> GlassRegion::make(const Json& page, double viewHeight) {
  const auto x = finiteNumber(page, "x");
  const auto y = finiteNumber(page, "y");
  const auto width = finiteNumber(page, "width");
  const auto height = finiteNumber(page, "height");
  if (!x || !y || !width || !height)
    return std::nullopt;
  if (!(*width > 0 && *width <= kMaxGlassExtent && *height > 0 && *height <= kMaxGlassExtent &&
        std::abs(*x) <= kMaxGlassExtent && std::abs(*y) <= kMaxGlassExtent))
    return std::nullopt;

  // Radii that are absent or not an array of numbers mean square corners. An array of numbers with
  // a wrong count or a negative value rejects the region instead.
  std::vector<double> radii(4, 0.0);
  if (const Json* given = member(page, "radii");
      given && given->is_array() &&
      std::all_of(given->begin(), given->end(), [](const Json& r) { return r.is_number(); })) {
    radii.clear();
    for (const Json& r : *given)
      radii.push_back(r.get<double>());
  }
  if (radii.size() != 4 ||
      !std::all_of(radii.begin(), radii.end(), [](double r) { return std::isfinite(r) && r >= 0; }))
    return std::nullopt;

  GlassRegion region;
  // Half the shorter side keeps neighbouring corners from overlapping: in a 100 × 40 region a
  // radius of 999 becomes 20.
  const double limit = std::min(*width, *height) * 0.5;
  for (std::size_t i = 0; i < 4; ++i)
    region.radii[i] = std::min(radii[i], limit);
  // Flips the vertical axis: in a view 600 high, an area at y 50 with height 200 gets its bottom
  // edge at 350.
  region.rect = {*x, viewHeight - *y - *height, *width, *height};
  return region;
}

// Runs clockwise from the end of the top-left corner. With a radius of 0 the corner's curve
// shrinks to a point.
Path GlassRegion::maskPath() const {
  const double w = rect.width;
  const double h = rect.height;
  const auto [tl, tr, br, bl] = radii;
  Path path;
  path.push_back({PathElement::Kind::move, {tl, h}, {}, {}});
  path.push_back(line({w - tr, h}));
  path.push_back(quadratic({w - tr, h}, {w, h}, {w, h - tr}));
  path.push_back(line({w, br}));
  path.push_back(quadratic({w, br}, {w, 0}, {w - br, 0}));
  path.push_back(line({bl, 0}));
  path.push_back(quadratic({bl, 0}, {0, 0}, {0, bl}));
  path.push_back(line({0, h - tl}));
  path.push_back(quadratic({0, h - tl}, {0, h}, {tl, h}));
  path.push_back({PathElement::Kind::close, {}, {}, {}});
  return path;
}

GlassBackground::GlassBackground(std::function<std::unique_ptr<GlassPatch>()> addPatch,
                                 std::function<double()> viewHeight)
    : addPatch_(std::move(addPatch)), viewHeight_(std::move(viewHeight)) {}

void GlassBackground::clear() {
  effects_.clear();
  regions_.clear();
}

// A fault in the payload as a whole clears the glass, but a single region that make refuses is
// just left out and later ones move up a place.
void GlassBackground::update(const Json& payload) {
  const Json* given = arrayMember(payload, "regions");
  // Too many regions switch the glass off rather than showing some of them.
  if (stringMember(payload, "theme") != "frost" || !given || given->size() > kMaxGlassRegions ||
      !std::all_of(given->begin(), given->end(), [](const Json& r) { return r.is_object(); }))
    return clear();

  const double height = viewHeight_();
  regions_.clear();
  for (const Json& page : *given)
    if (auto region = GlassRegion::make(page, height))
      regions_.push_back(*region);

  while (effects_.size() > regions_.size())
    effects_.pop_back();
  while (effects_.size() < regions_.size()) {
    // Without a new patch, effects_ stays shorter than regions_. The loop below therefore counts
    // patches, which never outnumber the regions.
    auto patch = addPatch_();
    if (!patch)
      break;
    effects_.push_back(std::move(patch));
  }
  for (std::size_t i = 0; i < effects_.size(); ++i) {
    effects_[i]->setFrame(regions_[i].rect);
    effects_[i]->setMask(regions_[i].maskPath());
    effects_[i]->setAlpha(1);
  }
}

} // namespace zindle
