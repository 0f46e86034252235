/*
 * Makes random UUIDs and checks given ones, both ending in the same upper-case form, so that
 * results can be compared as plain strings.
 */
#include "base/uuid.h"

#include "base/crypto.h"

#include <array>
#include <cctype>

namespace zindle {

std::string makeUuid() {
  std::array<std::uint8_t, 16> bytes{};
  secureRandom(bytes);
  // The high half of byte 6 becomes the version digit 4: 0xAB turns into 0x4B.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  // The top two bits become binary 10, the variant, so this digit is 8, 9, A or B.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Two digits per byte put these dashes at text positions 8, 13, 18 and 23, where canonicalUuid
    // expects them.
    if (i == 4 || i == 6 || i == 8 || i == 10)
      text.push_back('-');
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0x0F]);
  }
  return text;
}

std::optional<std::string> canonicalUuid(std::string_view text) {
  if (text.size() != 36)
    return std::nullopt;
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash) {
      if (out[i] != '-')
        return std::nullopt;
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(out[i])))
      return std::nullopt;
    out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
  }
  return out;
}

} // namespace zindle
