// Cards and state documents that the storage tests seed a folder with, and what
// they read back out of it for comparing.
#pragma once

#include "base/crypto.h"
#include "base/json.h"
#include "base/secret_bytes.h"
#include "support/store_harness.h"

#include <optional>
#include <string>
#include <vector>

namespace zindle::test {

// A memo titled "제목 <id>" that holds `value`, with `extra` laid over it.
Json memo(const std::string& id, const std::string& value, Json extra = Json::object());

// A file card titled "파일 <id>" for "a.pdf", naming `fileID` unless it is empty,
// with `extra` laid over it.
Json fileCard(const std::string& id, const std::string& fileID, Json extra = Json::object());

// A state document whose private content is `content` with `items` as its cards.
Json documentWith(Json items, Json content = Json::object());

// The cards of the state.vault the harness's store saved last.
Json savedItems(const StoreHarness& harness);

// The ids of `items`, in order; "?" for an item without one.
std::vector<std::string> ids(const Json& items);

// Revealed bytes as plain ones, for comparing; nothing reads as empty.
Bytes plain(const std::optional<SecretBytes>& bytes);

} // namespace zindle::test
