/*
 * Turns bytes into padded Base64 text and back. Encoding works through whole groups of three bytes
 * and then pads the remainder. Decoding takes four letters at a time and gives up with nullopt at
 * the first breach of the format, so a caller never receives partial output.
 */
#include "base/base64.h"

#include <array>
#include <cstring>

namespace zindle {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

} // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  appendBase64(out, bytes);
  return out;
}

void appendBase64(std::string& out, std::span<const std::uint8_t> bytes) {
  // Each 12 bits of input become two letters, looked up as a pair.
  static const auto pairs = [] {
    std::array<char, 2 * 4096> table{};
    for (std::size_t n = 0; n < 4096; ++n) {
      table[2 * n] = kAlphabet[n >> 6];
      table[2 * n + 1] = kAlphabet[n & 63];
    }
    return table;
  }();
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
  // Encoded a block at a time and appended, so a large text is written once and
  // not zero-filled first.
  char block[4096];
  std::size_t used = 0;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, split into two 12-bit indexes: "Man" (4D 61 6E) gives 0x4D616E,
    // where 0x4D6 finds "TW" and 0x16E finds "Fu".
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    std::memcpy(block + used, &pairs[2 * (n >> 12)], 2);
    std::memcpy(block + used + 2, &pairs[2 * (n & 4095)], 2);
    used += 4;
    // The block size is a multiple of 4, so `used` meets it exactly; emptying it here also leaves
    // room for the remainder's four letters.
    if (used == sizeof block) {
      out.append(block, used);
      used = 0;
    }
  }
  const std::size_t rest = bytes.size() - i;
  if (rest != 0) {
    // Missing bytes count as zero bits: a lone 4D becomes 0x4D0000 and is written as "TQ==".
    const std::uint32_t n = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    char* o = block + used;
    o[0] = kAlphabet[(n >> 18) & 63];
    o[1] = kAlphabet[(n >> 12) & 63];
    o[2] = rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    o[3] = '=';
    used += 4;
  }
  out.append(block, used);
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0)
    return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int padding = 0;
    for (int j = 0; j < 4; ++j) {
      const char c = text[i + j];
      // Elsewhere '=' falls through to valueOf, which returns -1, and the text is refused.
      if (c == '=' && last && j >= 2) {
        v[j] = 0;
        ++padding;
        continue;
      }
      if (padding > 0)
        return std::nullopt; // data after padding
      v[j] = valueOf(c);
      if (v[j] < 0)
        return std::nullopt;
    }
    // "TQ==" gives 0x4D0000 and passes the check below; "TR==" gives 0x4D1000, whose low 16 bits
    // are not zero, and is refused.
    const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    // Bits below the last full byte must be zero in canonical Base64.
    if ((padding == 1 && (n & 0xFF) != 0) || (padding == 2 && (n & 0xFFFF) != 0))
      return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (padding < 2)
      out.push_back(static_cast<std::uint8_t>((n >> 8) & 0xFF));
    if (padding < 1)
      out.push_back(static_cast<std::uint8_t>(n & 0xFF));
  }
  return out;
}

} // namespace zindle
