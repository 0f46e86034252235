#include "cards/memo_selection.h"

#include "base/failure.h"
#include "base/unicode.h"

#include <cmath>

namespace zindle {
namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;

bool isLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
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
  if (!unicode::isValidUtf8(memo) || !unicode::isValidUtf8(shown->get_ref<const std::string&>()))
    refuse();

  const std::u16string units = unicode::toUtf16(memo);
  const auto length = static_cast<std::int64_t>(units.size());
  if (*start < 0 || *start >= *end || *end > length)
    refuse();
  const auto from = static_cast<std::size_t>(*start);
  const auto to = static_cast<std::size_t>(*end);
  if (isLowSurrogate(units[from]) || (to < units.size() && isLowSurrogate(units[to])))
    refuse();

  const std::u16string_view part = std::u16string_view(units).substr(from, to - from);
  if (unicode::toUtf16(shown->get_ref<const std::string&>()) != part)
    refuse();
  return unicode::fromUtf16(part);
}

} // namespace zindle
