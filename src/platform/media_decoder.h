// MediaDecoder reads attachment bytes held in memory as a PDF document or as an
// image, for previews. Nothing is read from or written to a file. A document reads
// the caller's bytes in place, without a copy: they must outlive it. An image is
// decoded only when its format and its size, read from its header first, are
// acceptable, and then at most `maxSide` pixels on its longer side.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zindle {

class DecodedDocument {
public:
  virtual ~DecodedDocument() = default;
  virtual int pageCount() const = 0;
  // The page's crop box in points as it is shown, its rotation applied (width and
  // height swapped for a quarter turn); nothing for a page that does not exist.
  struct PageSize {
    double width = 0;
    double height = 0;
  };
  virtual std::optional<PageSize> pageSize(int index) const = 0;
};

class DecodedImage {
public:
  virtual ~DecodedImage() = default;
  // The decoded (possibly reduced) size.
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Overwrites the decoded pixels.
  virtual void wipe() = 0;
};

struct ImageLimits {
  std::int64_t maxPixels = 40'000'000; // width × height as stored
  int maxSide = 4096;                  // of the decoded image
  bool applyOrientation = false;       // turn the pixels as the image's metadata says
};

struct ImageDecoding {
  enum class Outcome { decoded, unreadable, unsupportedFormat, tooManyPixels };
  Outcome outcome = Outcome::unreadable;
  std::unique_ptr<DecodedImage> image; // when decoded
  // As the header gives them; 0 when it was not read.
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::string format; // the decoder's name of the format, when known
  // Whether a buffer of pixels was made at all (never for a refused image).
  bool pixelsAllocated = false;
};

class MediaDecoder {
public:
  virtual ~MediaDecoder() = default;

  // A PDF that opens without a password, or null (damaged, encrypted, not a PDF).
  virtual std::unique_ptr<DecodedDocument> openDocument(std::span<const std::uint8_t> bytes) = 0;
  // Accepted formats: png, jpeg, gif, tiff, bmp, webp, heif, where the platform
  // reads them.
  virtual ImageDecoding decodeImage(std::span<const std::uint8_t> bytes,
                                    const ImageLimits& limits) = 0;
  // The page drawn on opaque white into exactly `width` × `height` pixels, the page
  // scaled to fit them; null when it cannot be drawn.
  virtual std::unique_ptr<DecodedImage> renderPage(const DecodedDocument& document, int index,
                                                   int width, int height) = 0;
  // The image encoded as PNG, or nothing when that fails or would take more than
  // `maxBytes` (the encoding stops there).
  virtual std::optional<std::vector<std::uint8_t>> encodePNG(const DecodedImage& image,
                                                             std::size_t maxBytes) = 0;
};

} // namespace zindle
