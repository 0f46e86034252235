// A media decoder over made-up formats, for headless tests. A document opens when
// the bytes begin with "%PDF-" and hold no "/Encrypt". An image is the text
// "FAKEIMG <width>x<height> <format>" followed by anything: its size and format are
// checked as the real decoder checks them, and a decoded one is at most the
// limit's side long. A document's page is 612 × 792 unless the bytes say
// "/Page <width>x<height>"; a drawn page is an image of the asked size; a PNG is
// the text "FAKEPNG <width>x<height>" and `pngPadding` filler bytes. Everything decoded is counted, and wiped images are noted.
#pragma once

#include "platform/media_decoder.h"

#include <memory>

namespace zindle::test {

class FakeMediaDecoder : public MediaDecoder {
public:
  struct Counts {
    int documentsOpen = 0;
    int imagesAlive = 0;
    int imagesWiped = 0;
  };

  std::unique_ptr<DecodedDocument> openDocument(std::span<const std::uint8_t> bytes) override;
  ImageDecoding decodeImage(std::span<const std::uint8_t> bytes,
                            const ImageLimits& limits) override;
  std::unique_ptr<DecodedImage> renderPage(const DecodedDocument& document, int index, int width,
                                           int height) override;
  std::optional<std::vector<std::uint8_t>> encodePNG(const DecodedImage& image,
                                                     std::size_t maxBytes) override;

  std::size_t pngPadding = 0;

  std::shared_ptr<Counts> counts = std::make_shared<Counts>();
};

} // namespace zindle::test
