// StagedFilePreview makes the small picture that the page shows beside a staged
// file: a PNG of a PDF's first page or of an image, its longer side 320 pixels, as
// a data URL. Every other file, and every file that fails a check, gets none;
// staging goes on without it. Nothing is decoded before the byte limit is checked,
// and an image's size is read from its header before any pixel is made.
#pragma once

#include "platform/media_decoder.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zindle {

namespace StagedFilePreview {

inline constexpr int maximumDimension = 320;
inline constexpr std::size_t maximumPNGBytes = 524'288;
inline constexpr std::size_t maximumInputBytes = 20'000'000;
inline constexpr std::int64_t maximumImagePixels = 40'000'000;
inline constexpr const char* dataURLPrefix = "data:image/png;base64,";

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// A page of `width` × `height` points brought to a longer side of 320 pixels, each
// side rounded down but at least 1; nothing for a size that is not finite and
// positive.
std::optional<Size> pageThumbnailSize(double width, double height);

std::optional<std::string> pngDataURL(std::span<const std::uint8_t> data, const std::string& name,
                                      MediaDecoder& decoder);

} // namespace StagedFilePreview

} // namespace zindle
