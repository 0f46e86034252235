// Standard Base64 with padding. Decoding is strict: no white space, no missing or
// misplaced padding, nothing outside the alphabet.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

std::string base64Encode(std::span<const std::uint8_t> bytes);
// The same text appended to `out`.
void appendBase64(std::string& out, std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

} // namespace zindle
