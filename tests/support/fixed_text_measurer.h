// Text metrics that do not depend on fonts: every character (code point) is half
// the font size wide, a line is 1.25 font sizes high, and lines break at `\n` or
// when full. Enough to check layouts headless and in step with the list's heights.
#pragma once

#include "base/unicode.h"
#include "platform/text_measurer.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zindle::test {

class FixedTextMeasurer : public TextMeasurer {
public:
  ~FixedTextMeasurer() override;
  double wrappedHeight(std::string_view text, double fontSize, double width) const override {
    ++measured;
    const double perLine = std::max(1.0, std::floor(width / (fontSize * 0.5)));
    double lines = 0;
    std::size_t start = 0;
    while (true) {
      const std::size_t end = text.find('\n', start);
      const std::string_view paragraph =
          text.substr(start, end == std::string_view::npos ? end : end - start);
      lines += std::max(1.0, std::ceil(codePoints(paragraph) / perLine));
      if (end == std::string_view::npos)
        break;
      start = end + 1;
    }
    return lines * fontSize * 1.25;
  }
  double lineWidth(std::string_view text, double fontSize, bool) const override {
    return codePoints(text) * fontSize * 0.5;
  }

  mutable int measured = 0;

private:
  static double codePoints(std::string_view text) {
    return static_cast<double>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  }
};

} // namespace zindle::test
