// Strict Base64: whatever decodes must encode back to the very same text, and any
// bytes must survive the round trip.
#include "base/base64.h"
#include "fuzz_input.h"

#include <algorithm>
#include <cstdlib>

using namespace zindle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::textOf(data, size);
  if (const auto decoded = base64Decode(text)) {
    if (base64Encode(*decoded) != text)
      std::abort();
  }
  const std::span<const std::uint8_t> bytes(data, size);
  const auto back = base64Decode(base64Encode(bytes));
  if (!back || !std::equal(back->begin(), back->end(), bytes.begin(), bytes.end()))
    std::abort();
  return 0;
}
