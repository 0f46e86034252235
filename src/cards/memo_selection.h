// MemoCopySelection checks a selection that a caller shows in a memo against the
// memo as stored now, and cuts out exactly the selected part. A selection is the
// JSON object {"text", "start", "end"}: the text the caller shows and the range
// [start, end) in UTF-16 code units of the memo. Anything that does not fit the
// memo exactly (another key set, offsets that are not whole numbers, an empty or
// out-of-range range, a cut through a surrogate pair, text that differs even only
// in normalization) is refused with one message, so a stale or forged selection
// can never copy a different part than the user saw. No state, any thread.
#pragma once

#include "base/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zindle {

inline constexpr const char* kSelectionChangedText =
    "선택한 내용이 변경됐어요. 내용을 다시 선택해 복사해주세요.";

class MemoCopySelection {
public:
  MemoCopySelection() = delete;

  // The selected part of `memo`, or the whole memo when `selection` is null (the
  // caller gave none; a JSON null value is a selection, and is refused). Throws
  // userFailure(kSelectionChangedText) for every refusal.
  static std::string text(std::string_view memo, const Json* selection);

  // A whole JSON number (not a Boolean) in the signed 64-bit range, read as a
  // double: 3 and 3.0 give 3; 3.5, "3", true, null and 2^63 give nothing.
  static std::optional<std::int64_t> offset(const Json* value);
};

} // namespace zindle
