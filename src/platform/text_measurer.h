// TextMeasurer answers how much room a text takes in the desktop's interface font,
// so that a model can lay out text before a widget shows it and both agree on the
// height. Sizes are in logical pixels; one logical pixel is one point. The desktop
// implementation is Pango's (platform/linux/pango_text_measurer.h); tests use fixed
// metrics.
#pragma once

#include <string_view>

namespace zindle {

class TextMeasurer {
public:
  virtual ~TextMeasurer() = default;

  // The height of `text` wrapped at word boundaries (or anywhere within a word
  // longer than the line) in `width`, including line spacing; one line for empty
  // text.
  virtual double wrappedHeight(std::string_view text, double fontSize, double width) const = 0;
  // The width of `text` set on one line.
  virtual double lineWidth(std::string_view text, double fontSize, bool semibold) const = 0;
};

} // namespace zindle
