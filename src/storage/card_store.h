// CardStore is the card and group database over the state document. It is the only
// writer of card and group records; every mutation computes a whole new document,
// saves it through the Vault, and only then adopts it, so memory and disk never
// disagree. The public card and the sanitized state are all that ever leaves it.
#pragma once

#include "base/json.h"
#include "storage/vault.h"

#include <optional>
#include <string>

namespace zindle {

class CardStore {
public:
  // Keeps the document exactly as loaded: nothing is validated, repaired or written.
  CardStore(Vault& vault, Json state);

  Vault& vault() const { return vault_; }
  const Json& state() const { return state_; }
  const std::optional<std::string>& cleanupWarning() const { return cleanupWarning_; }

private:
  Vault& vault_;
  Json state_;
  std::optional<std::string> cleanupWarning_;
};

} // namespace zindle
