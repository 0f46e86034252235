// The listeners of the state's publication: what follows the store hears of each
// published change in the order it was added, and the page hears after all of them.
#pragma once

#include "storage/card_store.h"

#include <functional>
#include <vector>

namespace zindle {

class PublicationListeners {
public:
  // `replacingStore`: the whole store was replaced, not changed within.
  using Listener = std::function<void(const CardStore& cards, bool replacingStore)>;

  void add(Listener listener) { listeners_.push_back(std::move(listener)); }
  void notify(const CardStore& cards, bool replacingStore) const {
    for (const Listener& listener : listeners_)
      listener(cards, replacingStore);
  }

private:
  std::vector<Listener> listeners_;
};

} // namespace zindle
