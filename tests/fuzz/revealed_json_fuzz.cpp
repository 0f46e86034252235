// The parser of revealed text against the general one, over any bytes: both take and
// refuse the same texts and build identical values.
#include "base/failure.h"
#include "base/json.h"
#include "base/revealed_json.h"
#include "fuzz_input.h"

#include <cstdlib>
#include <optional>

using namespace zindle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::grownInput(fuzz::textOf(data, size));
  std::optional<Json> general, revealed;
  try {
    general = parseJson(text);
  } catch (const Failure&) {
  }
  try {
    revealed = parseRevealedJson(text);
  } catch (const Failure& failure) {
    if (failure.code() != 3840)
      std::abort();
  }
  if (general.has_value() != revealed.has_value())
    std::abort();
  if (general && !identicalJson(*general, *revealed))
    std::abort();
  if (revealed)
    wipeJson(*revealed);
  return 0;
}
