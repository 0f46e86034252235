// The one sound file format the interface sounds use: RIFF WAVE with 16-bit PCM
// samples, read whole into memory. Anything else, or a file larger than
// kMaxWavBytes, is not a sound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace zindle {

inline constexpr std::size_t kMaxWavBytes = 1024 * 1024;

struct WavSound {
  int channels = 0;
  int sampleRate = 0;
  std::vector<std::uint8_t> samples; // interleaved, little-endian 16-bit

  double seconds() const;
};

std::optional<WavSound> parseWav(std::string_view bytes);
// Reads at most kMaxWavBytes; nothing for a missing, larger or malformed file.
std::optional<WavSound> readWav(const std::filesystem::path& path);

} // namespace zindle
