/*
 * Reads a bounded file into memory and walks its chunks, copying out the samples of the first data
 * chunk once a format chunk before it has been accepted. Unknown chunks are skipped, and a chunk
 * that claims more bytes than remain rejects the whole file.
 */
#include "platform/wav_file.h"

#include <fstream>

namespace zindle {
namespace {

std::uint32_t le32(std::string_view b, std::size_t at) {
  // The top byte is widened to unsigned before its shift, since 0x80 or more shifted by 24 would
  // reach an int's sign bit.
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
         static_cast<std::uint8_t>(b[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

std::uint16_t le16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                    static_cast<std::uint8_t>(b[at + 1]) << 8);
}

} // namespace

double WavSound::seconds() const {
  if (channels <= 0 || sampleRate <= 0)
    return 0;
  // Two bytes per sample: 176400 bytes of stereo at 44100 Hz give 176400 / (2.0 * 2 * 44100) = 1
  // second.
  return static_cast<double>(samples.size()) / (2.0 * channels * sampleRate);
}

std::optional<WavSound> parseWav(std::string_view bytes) {
  if (bytes.size() > kMaxWavBytes || bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" ||
      bytes.substr(8, 4) != "WAVE")
    return std::nullopt;
  WavSound sound;
  bool format = false;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string_view id = bytes.substr(at, 4);
    const std::size_t size = le32(bytes, at + 4);
    const std::size_t body = at + 8;
    // The loop condition keeps body within the input, so this subtraction cannot wrap.
    if (size > bytes.size() - body)
      return std::nullopt;
    if (id == "fmt ") {
      if (size < 16 || le16(bytes, body) != 1 || le16(bytes, body + 14) != 16)
        return std::nullopt;
      sound.channels = le16(bytes, body + 2);
      sound.sampleRate = static_cast<int>(le32(bytes, body + 4));
      if (sound.channels < 1 || sound.channels > 8 || sound.sampleRate < 1000 ||
          sound.sampleRate > 384000)
        return std::nullopt;
      format = true;
    } else if (id == "data") {
      // The format must come first, or channels would be 0 and the remainder undefined. Stereo
      // data must be a multiple of 4 bytes.
      if (!format || size % (2 * sound.channels) != 0)
        return std::nullopt;
      sound.samples.assign(bytes.begin() + body, bytes.begin() + body + size);
      return sound;
    }
    // Chunks are padded to an even length: a body of 5 bytes is followed by one skipped byte.
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

std::optional<WavSound> readWav(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::nullopt;
  // The extra byte makes an oversized file exceed the limit in parseWav instead of being parsed
  // cut short.
  std::string bytes(kMaxWavBytes + 1, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  return parseWav(bytes);
}

} // namespace zindle
