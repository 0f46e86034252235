#include "cards/memo_selection.h"

#include "base/failure.h"
#include "base/unicode.h"

#include <cmath>

namespace zindle {
namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;

// The byte at which the first `units` UTF-16 code units of well-formed `text` end;
// nothing past its end or within a surrogate pair.
std::optional<std::size_t> byteOffset(std::string_view text, std::int64_t units) {
  std::int64_t counted = 0;
  std::size_t byte = 0;
  while (counted < units && byte < text.size()) {
    const auto lead = static_cast<unsigned char>(text[byte]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    counted += length == 4 ? 2 : 1;
    byte += length;
  }
  if (counted != units)
    return std::nullopt;
  return byte;
}

[[noreturn]] void refuse() {
  throw userFailure(kSelectionChangedText);
}

} // namespace

std::optional<std::int64_t> MemoCopySelection::offset(const Json* value) {
  if (!value || !value->is_number())
    return std::nullopt; // is_number is false for Booleans
  const double number = value->get<double>();
  if (!std::isfinite(number) || std::trunc(number) != number)
    return std::nullopt;
  if (number < -kTwoTo63 || number >= kTwoTo63)
    return std::nullopt;
  return static_cast<std::int64_t>(number);
}

std::string MemoCopySelection::text(std::string_view memo, const Json* selection) {
  if (!selection)
    return std::string(memo);
  if (!selection->is_object() || selection->size() != 3)
    refuse();
  const Json* shown = member(*selection, "text");
  if (!shown || !shown->is_string())
    refuse();
  const auto start = offset(member(*selection, "start"));
  const auto end = offset(member(*selection, "end"));
  // With three keys, "text", "start" and "end" present means no other key is.
  if (!start || !end)
    refuse();

  // Ill-formed text could only match through replacement characters.
  const std::string& shownText = shown->get_ref<const std::string&>();
  if (!unicode::isValidUtf8(memo) || !unicode::isValidUtf8(shownText))
    refuse();
  if (*start < 0 || *start >= *end)
    refuse();
  // The memo is revealed text: the offsets are found in it as it stands, without a
  // UTF-16 copy. Nothing lies past the end, and no offset falls within a pair.
  const std::optional<std::size_t> from = byteOffset(memo, *start);
  const std::optional<std::size_t> to = from ? byteOffset(memo, *end) : std::nullopt;
  if (!to)
    refuse();
  // Both are well-formed UTF-8: equal as UTF-16 exactly when equal as they are.
  const std::string_view part = memo.substr(*from, *to - *from);
  if (shownText != part)
    refuse();
  return std::string(part);
}

} // namespace zindle
