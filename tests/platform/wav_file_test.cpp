#include "platform/wav_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zindle::wav_file_test {
namespace {

std::string le(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
  return out;
}

struct WavParts {
  int format = 1;
  int channels = 1;
  int rate = 44100;
  int bits = 16;
  std::string extra; // a chunk before the data
  std::string data = std::string(8, '\x01');
};

std::string wav(const WavParts& p) {
  std::string fmt = le(p.format, 2) + le(p.channels, 2) + le(p.rate, 4) +
                    le(p.rate * p.channels * p.bits / 8, 4) + le(p.channels * p.bits / 8, 2) +
                    le(p.bits, 2);
  std::string body = "WAVE" + std::string("fmt ") + le(16, 4) + fmt + p.extra + "data" +
                     le(static_cast<std::uint32_t>(p.data.size()), 4) + p.data;
  return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

TEST(WavFile, ReadsSixteenBitPcmAndNothingElse) {
  const auto mono = parseWav(wav({}));
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->channels, 1);
  EXPECT_EQ(mono->sampleRate, 44100);
  EXPECT_EQ(mono->samples.size(), 8u);
  EXPECT_DOUBLE_EQ(mono->seconds(), 4.0 / 44100);

  WavParts listFirst;
  listFirst.extra = "LIST" + le(3, 4) + "abc" + std::string(1, '\0'); // odd size, padded
  EXPECT_TRUE(parseWav(wav(listFirst)));

  struct Case {
    const char* name;
    std::string bytes;
  };
  WavParts floats;
  floats.format = 3;
  WavParts eightBit;
  eightBit.bits = 8;
  WavParts halfFrame;
  halfFrame.channels = 2;
  halfFrame.data = std::string(6, '\0');
  std::string truncated = wav({});
  truncated.resize(truncated.size() - 2);
  WavParts huge;
  huge.data = std::string(kMaxWavBytes, '\0');
  const Case cases[] = {
      {"empty", ""},
      {"not RIFF", "RIFX" + wav({}).substr(4)},
      {"float samples", wav(floats)},
      {"8-bit samples", wav(eightBit)},
      {"a part of a frame", wav(halfFrame)},
      {"data cut short", truncated},
      {"over 1 MB", wav(huge)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(parseWav(c.bytes));
  }
  EXPECT_FALSE(readWav("/nonexistent/zindle.wav"));
}

} // namespace
} // namespace zindle::wav_file_test
