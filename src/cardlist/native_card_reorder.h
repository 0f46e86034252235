// The reordering rules of the native card list, as pure functions over the list's
// cards in order: a drop of one card at a height of the list's document, and a move
// of one card by one place with the arrow keys. Neither crosses the boundary between
// pinned and unpinned cards. Each answers the complete new order, or nothing when
// the move is refused.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zindle {

// The list's drag type; a dragged item carries the dragged card's id.
inline constexpr const char* kNativeCardDragType = "com.vormex.zindle.native-card-order";

struct NativeReorderCard {
  std::string id;
  bool pinned = false;
  double midY = 0; // the vertical midpoint of its row in the document; 0 without a row
};

// Refused (nothing) when `moved` is not a card or has no peer of its pinned state;
// otherwise the order with `moved` just before the first peer whose midpoint lies
// below `dropY`, or just after the last peer. The answer may equal the old order.
std::optional<std::vector<std::string>>
nativeCardOrderAfterDrop(const std::vector<NativeReorderCard>& cards, const std::string& moved,
                         double dropY);

// The order with `id` swapped with its neighbour `delta` (+1 down, -1 up) places
// away; nothing at either end, across the pinned boundary or for an unknown id.
std::optional<std::vector<std::string>>
nativeCardOrderAfterKey(const std::vector<NativeReorderCard>& cards, const std::string& id,
                        int delta);

} // namespace zindle
