// The Unicode rules over any bytes: nothing may crash on ill-formed text, and the
// guarantees the functions give hold.
#include "base/unicode.h"
#include "fuzz_input.h"

#include <cstdlib>

using namespace zindle;

// Takes the input to UTF-16 and back, then gives the same raw bytes to the trimming, splitting,
// counting and folding functions. A broken guarantee calls abort, which the fuzzer reports as a
// crash with its input. Equality with the original is asked only of valid UTF-8, since ill-formed
// bytes need not survive the round trip.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::textOf(data, size);
  const std::u16string units = unicode::toUtf16(text);
  const std::string back = unicode::fromUtf16(units);
  if (!unicode::isValidUtf8(back))
    std::abort();
  if (unicode::isValidUtf8(text)) {
    if (back != text || unicode::utf16Length(text) != units.size())
      std::abort();
    const std::string normalized = unicode::nfc(text);
    if (unicode::nfc(normalized) != normalized || !unicode::canonicallyEqual(text, normalized))
      std::abort();
  } else if (!unicode::hasControlCharacter(text) || !unicode::hasControlOrFormatCharacter(text)) {
    // Ill-formed text has to count as holding a control character by both tests.
    std::abort();
  }

  const std::string_view inner = unicode::trimmed(text);
  if (inner.size() > text.size() || (!inner.empty() && text.find(inner) == std::string_view::npos))
    std::abort();
  for (const std::string_view run : unicode::whiteSpaceSeparated(text)) {
    if (run.empty())
      std::abort();
  }
  // The first byte doubles as the limit, 0 to 31: a byte of 65 gives 65 % 32 = 1. An empty input
  // has no byte to read.
  const std::size_t limit = size == 0 ? 0 : data[0] % 32;
  if (unicode::characterCount(unicode::firstCharacters(text, limit)) > limit)
    std::abort();
  (void)unicode::characterCount(text);
  (void)unicode::caseFolded(text);
  (void)unicode::searchFolded(text);
  return 0;
}
