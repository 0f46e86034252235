// Interface sound files, which a theme folder supplies.
#include "fuzz_input.h"
#include "platform/wav_file.h"

#include <cstdlib>

using namespace zindle;

// Parses the input as a sound and, when the parser accepts it, aborts unless its format and sample
// data are consistent.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto sound = parseWav(fuzz::textOf(data, size));
  if (!sound)
    return 0;
  // Samples take 2 bytes per channel, so stereo data must be a multiple of 4. Testing the channels
  // first keeps the divisor above zero.
  if (sound->channels <= 0 || sound->sampleRate <= 0 || sound->samples.size() > size ||
      sound->samples.size() % (2 * static_cast<std::size_t>(sound->channels)) != 0)
    std::abort();
  (void)sound->seconds();
  return 0;
}
