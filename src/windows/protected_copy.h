// ProtectedCopy is the callback through which a copy-controlled text or document
// view hands over its selected text instead of writing a clipboard itself. It
// answers whether the copy was made. Empty means the view copies as usual.
#pragma once

#include <functional>
#include <string>

namespace zindle {

using ProtectedCopy = std::function<bool(const std::string& selection)>;

} // namespace zindle
