#include "storage/card_store.h"

namespace zindle {

CardStore::CardStore(Vault& vault, Json state) : vault_(vault), state_(std::move(state)) {}

} // namespace zindle
