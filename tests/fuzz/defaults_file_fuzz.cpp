// The user defaults file, which the user may edit by hand: read as the launch reads
// it, then rewritten and read again.
#include "companions/exchange_rates.h"
#include "fuzz_input.h"
#include "launcher/launcher_theme.h"
#include "platform/linux/key_file_defaults.h"
#include "support/temp_dir.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

using namespace zindle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  test::TempDir temp;
  const std::filesystem::path file = temp / "defaults.ini";
  std::ofstream(file, std::ios::binary) << fuzz::textOf(data, size);
  {
    KeyFileDefaults defaults(file);
    const std::vector<Rect> screens = {Rect{0, 0, 1280, 800}};
    (void)rememberedOrbOrigin(defaults.number("orbX"), defaults.number("orbY"), screens);
    if (const auto deadline = defaults.number("timerDeadline");
        deadline && !std::isfinite(*deadline))
      std::abort();
    if (const auto host = defaults.string("exchangeRatesHost"))
      (void)ExchangeRates::endpointFor(*host);
    defaults.setNumber("orbX", 12.5);
  }
  // What was written reads back, whatever else the file held.
  const KeyFileDefaults reread(file);
  if (reread.number("orbX") != 12.5)
    std::abort();
  return 0;
}
