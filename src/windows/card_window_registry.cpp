/*
 * Keeps shared references to card windows in a vector of token and window pairs, searched from the
 * front by token. Storing a null window counts as a removal, so the scans can call into each
 * stored window without a null check. The public close methods differ only in the test they pass
 * to closeSelected, which does the removal and the closing.
 */
#include "windows/card_window_registry.h"

#include "windows/card_window.h"

#include <algorithm>

namespace zindle {

std::shared_ptr<NativeCardWindow> CardWindowRegistry::get(const std::string& token) const {
  const auto it = std::find_if(windows_.begin(), windows_.end(),
                               [&](const Entry& entry) { return entry.first == token; });
  return it == windows_.end() ? nullptr : it->second;
}

void CardWindowRegistry::set(const std::string& token, std::shared_ptr<NativeCardWindow> window) {
  if (!window) {
    removeValue(token);
    return;
  }
  const auto it = std::find_if(windows_.begin(), windows_.end(),
                               [&](const Entry& entry) { return entry.first == token; });
  // A known token keeps its place in the order and only its reference changes; the replaced window
  // is neither cleared nor closed here.
  if (it != windows_.end())
    it->second = std::move(window);
  else
    windows_.emplace_back(token, std::move(window));
}

// Hands the registry's reference to the caller with the window still open; null means the token
// was not registered.
std::shared_ptr<NativeCardWindow> CardWindowRegistry::removeValue(const std::string& token) {
  const auto it = std::find_if(windows_.begin(), windows_.end(),
                               [&](const Entry& entry) { return entry.first == token; });
  if (it == windows_.end())
    return nullptr;
  // Taken before the erase, which destroys the entry and invalidates the iterator.
  auto window = std::move(it->second);
  windows_.erase(it);
  return window;
}

std::vector<std::shared_ptr<NativeCardWindow>> CardWindowRegistry::protectedWindows() const {
  std::vector<std::shared_ptr<NativeCardWindow>> found;
  for (const auto& [token, window] : windows_) {
    if (window->isProtectedContent())
      found.push_back(window);
  }
  return found;
}

bool CardWindowRegistry::hasProtectedWindows() const {
  return std::any_of(windows_.begin(), windows_.end(),
                     [](const Entry& entry) { return entry.second->isProtectedContent(); });
}

void CardWindowRegistry::closeSelected(const std::function<bool(const Entry&)>& selected) {
  // These references keep the windows alive once their entries are gone.
  std::vector<std::shared_ptr<NativeCardWindow>> closing;
  std::erase_if(windows_, [&](Entry& entry) {
    if (!selected(entry))
      return false;
    closing.push_back(std::move(entry.second));
    return true;
  });
  // Runs after erase_if has finished, so a call back into the registry from a closing window
  // cannot disturb the vector during the pass.
  for (const auto& window : closing) {
    window->clear();
    window->close();
  }
}

void CardWindowRegistry::close(const std::set<std::string>& tokens) {
  closeSelected([&](const Entry& entry) { return tokens.contains(entry.first); });
}

void CardWindowRegistry::closeAll() {
  closeSelected([](const Entry&) { return true; });
}

void CardWindowRegistry::closeProtected() {
  closeSelected([](const Entry& entry) { return entry.second->isProtectedContent(); });
}

void CardWindowRegistry::closeChangedCards(const CurrentCard& currentCard) {
  closeSelected([&](const Entry& entry) {
    const NativeCardWindow& window = *entry.second;
    const std::optional<Json> card = currentCard(window.cardID());
    if (!card)
      return true;
    const Json* flag = member(*card, "protected");
    // A missing or non-boolean flag counts as unprotected: with "protected" set to the string
    // "true", a protected window closes and an ordinary one goes on to the attachment test.
    const bool isProtected = flag && flag->is_boolean() && flag->get<bool>();
    if (isProtected != window.isProtectedContent())
      return true;
    // A protected card's new revision ends its leases, and they close its windows.
    if (window.isProtectedContent())
      return false;
    return stringMember(*card, "fileID") != window.initialAttachmentID();
  });
}

} // namespace zindle
