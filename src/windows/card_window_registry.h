// CardWindowRegistry holds the card windows the presenters open, each under a
// window token of its own (a fresh UUID, never the card id), in the order they were
// registered, and closes them in bulk: all on quit, the protected ones on a lock,
// those of changed cards on every publication, those of one read lease when it
// ends. A bulk close first takes every selected window out of the table and only
// then clears and closes each, so a window's `closed` finds the table final.
// Main thread only.
#pragma once

#include "base/json.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zindle {

class NativeCardWindow;

class CardWindowRegistry {
public:
  using CurrentCard = std::function<std::optional<Json>(const std::string& cardID)>;

  // The window under `token`, or null.
  std::shared_ptr<NativeCardWindow> get(const std::string& token) const;
  // Registers (or replaces) the window under `token`; null removes the entry.
  void set(const std::string& token, std::shared_ptr<NativeCardWindow> window);
  std::shared_ptr<NativeCardWindow> removeValue(const std::string& token);

  std::vector<std::shared_ptr<NativeCardWindow>> protectedWindows() const;
  bool hasProtectedWindows() const;
  std::size_t size() const { return windows_.size(); }
  bool empty() const { return windows_.empty(); }
  const std::vector<std::pair<std::string, std::shared_ptr<NativeCardWindow>>>& windows() const {
    return windows_;
  }

  void close(const std::set<std::string>& tokens);
  void closeAll();
  void closeProtected();
  // Closes the windows of deleted cards, of cards that gained or lost protection,
  // and the ordinary windows whose card's attachment is no longer the one they
  // opened with.
  void closeChangedCards(const CurrentCard& currentCard);

private:
  using Entry = std::pair<std::string, std::shared_ptr<NativeCardWindow>>;
  void closeSelected(const std::function<bool(const Entry&)>& selected);

  std::vector<Entry> windows_;
};

} // namespace zindle
