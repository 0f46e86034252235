// The store's rule for a file card's name, shared with whoever takes a name in.
#pragma once

#include <string_view>

namespace zindle {

// A single path component: no separator anywhere, no control character, not a
// reference to the folder itself or its parent.
bool isFileName(std::string_view name);

} // namespace zindle
