// What the fuzz targets share: the input as text, and deep nesting grown from a
// short input, so that a seed of a few bytes stands for a document hundreds of
// kilobytes deep.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zindle::fuzz {

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Deeper than anything stored or imported may be, and still quick to build.
inline constexpr std::size_t kMaxGrownDepth = 400'000;

// An input of the form "\xFE<depth>:<text>" is `text` with its first "@" (or its
// end) replaced by `depth` nested arrays; any other input is itself.
inline std::string grownInput(std::string_view input) {
  if (input.empty() || input.front() != '\xFE')
    return std::string(input);
  input.remove_prefix(1);
  std::size_t depth = 0;
  while (!input.empty() && input.front() >= '0' && input.front() <= '9') {
    depth = std::min(depth * 10 + static_cast<std::size_t>(input.front() - '0'), kMaxGrownDepth);
    input.remove_prefix(1);
  }
  if (!input.empty() && input.front() == ':')
    input.remove_prefix(1);
  const std::size_t at = std::min(input.find('@'), input.size());
  std::string out;
  out.reserve(input.size() + 2 * depth);
  out.append(input.substr(0, at));
  out.append(depth, '[');
  out.append(depth, ']');
  if (at < input.size())
    out.append(input.substr(at + 1));
  return out;
}

} // namespace zindle::fuzz
