/*
 * Computes new orders from plain data and changes nothing itself: both functions find the card,
 * compare pinned states and build a fresh list of ids. An empty answer means refused, which is not
 * the same as an order equal to the old one.
 */
#include "cardlist/native_card_reorder.h"

#include <algorithm>

namespace zindle {

std::optional<std::vector<std::string>>
nativeCardOrderAfterDrop(const std::vector<NativeReorderCard>& cards, const std::string& moved,
                         double dropY) {
  const auto card = std::find_if(cards.begin(), cards.end(),
                                 [&moved](const NativeReorderCard& c) { return c.id == moved; });
  if (card == cards.end())
    return std::nullopt;
  const bool pinned = card->pinned;

  std::vector<std::string> ids;
  const NativeReorderCard* before = nullptr;
  const NativeReorderCard* lastPeer = nullptr;
  for (const NativeReorderCard& c : cards) {
    if (c.id == moved)
      continue;
    ids.push_back(c.id);
    if (c.pinned != pinned)
      continue;
    lastPeer = &c;
    // Takes the first peer below the drop. With midpoints a 10, b 30, c 50, dropping a at 35 picks
    // c and gives b, a, c; at 60 none is found and a goes after c.
    if (!before && c.midY > dropY)
      before = &c;
  }
  if (!lastPeer)
    return std::nullopt;
  const std::string& anchor = before ? before->id : lastPeer->id;
  auto at = std::find(ids.begin(), ids.end(), anchor);
  if (!before)
    ++at;
  ids.insert(at, moved);
  return ids;
}

std::optional<std::vector<std::string>>
nativeCardOrderAfterKey(const std::vector<NativeReorderCard>& cards, const std::string& id,
                        int delta) {
  const auto card = std::find_if(cards.begin(), cards.end(),
                                 [&id](const NativeReorderCard& c) { return c.id == id; });
  if (card == cards.end())
    return std::nullopt;
  const auto index = static_cast<long>(card - cards.begin());
  const long target = index + delta;
  // Checked before indexing: there is no wrapping from one end to the other.
  if (target < 0 || target >= static_cast<long>(cards.size()))
    return std::nullopt;
  if (cards[target].pinned != card->pinned)
    return std::nullopt;
  std::vector<std::string> ids;
  ids.reserve(cards.size());
  for (const NativeReorderCard& c : cards)
    ids.push_back(c.id);
  std::swap(ids[index], ids[target]);
  return ids;
}

} // namespace zindle
