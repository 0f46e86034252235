#include "support/fake_media_decoder.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

namespace zindle::test {
namespace {

class FakeDocument : public DecodedDocument {
public:
  FakeDocument(PageSize page, std::shared_ptr<FakeMediaDecoder::Counts> counts)
      : page_(page), counts_(std::move(counts)) {
    ++counts_->documentsOpen;
  }
  ~FakeDocument() override { --counts_->documentsOpen; }
  int pageCount() const override { return 1; }
  std::optional<PageSize> pageSize(int index) const override {
    if (index != 0)
      return std::nullopt;
    return page_;
  }

private:
  PageSize page_;
  std::shared_ptr<FakeMediaDecoder::Counts> counts_;
};

class FakeImage : public DecodedImage {
public:
  FakeImage(int width, int height, std::shared_ptr<FakeMediaDecoder::Counts> counts)
      : width_(width), height_(height), counts_(std::move(counts)) {
    ++counts_->imagesAlive;
  }
  ~FakeImage() override { --counts_->imagesAlive; }
  int width() const override { return width_; }
  int height() const override { return height_; }
  // Only counts the call, so wiping one image twice adds two.
  void wipe() override { ++counts_->imagesWiped; }

private:
  int width_;
  int height_;
  std::shared_ptr<FakeMediaDecoder::Counts> counts_;
};

} // namespace

std::unique_ptr<DecodedDocument>
FakeMediaDecoder::openDocument(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The marker is searched for in all the bytes, so it makes the document unopenable wherever it
  // stands.
  if (!text.starts_with("%PDF-") || text.find("/Encrypt") != std::string_view::npos)
    return nullptr;
  DecodedDocument::PageSize page{612, 792};
  if (const std::size_t at = text.find("/Page "); at != std::string_view::npos) {
    // Copied because sscanf needs a terminating zero, which the span does not promise; 64 bytes
    // are enough for the size.
    const std::string rest(text.substr(at, 64));
    // "/Page 200x300" gives 200 by 300. A number that does not parse leaves its default, 612 or
    // 792, in place.
    std::sscanf(rest.c_str(), "/Page %lfx%lf", &page.width, &page.height);
  }
  return std::make_unique<FakeDocument>(page, counts);
}

std::unique_ptr<DecodedImage> FakeMediaDecoder::renderPage(const DecodedDocument& document,
                                                           int index, int width, int height) {
  // The document has a size for index 0 only, so any other page yields null.
  if (!document.pageSize(index) || width <= 0 || height <= 0)
    return nullptr;
  return std::make_unique<FakeImage>(width, height, counts);
}

std::optional<std::vector<std::uint8_t>> FakeMediaDecoder::encodePNG(const DecodedImage& image,
                                                                     std::size_t maxBytes) {
  const std::string text =
      "FAKEPNG " + std::to_string(image.width()) + "x" + std::to_string(image.height());
  // The padding counts towards the limit: "FAKEPNG 10x20" is 13 bytes, so with a padding of 7 a
  // limit of 20 passes and 19 fails.
  if (text.size() + pngPadding > maxBytes)
    return std::nullopt;
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.resize(text.size() + pngPadding, '.');
  return bytes;
}

ImageDecoding FakeMediaDecoder::decodeImage(std::span<const std::uint8_t> bytes,
                                            const ImageLimits& limits) {
  ImageDecoding result;
  const std::string text(reinterpret_cast<const char*>(bytes.data()),
                         std::min<std::size_t>(bytes.size(), 64));
  long long width = 0, height = 0;
  char format[16] = {};
  // All three fields are required; otherwise the result goes back with its defaults. The width of
  // 15 leaves room for the terminator in format.
  if (std::sscanf(text.c_str(), "FAKEIMG %lldx%lld %15s", &width, &height, format) != 3)
    return result;
  // Filled in before the checks, so a refused image still reports its stated size and format.
  result.width = width;
  result.height = height;
  result.format = format;
  const std::string name = format;
  // The format is judged before the size, so an oversized image of an unknown format counts as
  // unsupported.
  if (name != "png" && name != "jpeg" && name != "gif") {
    result.outcome = ImageDecoding::Outcome::unsupportedFormat;
    return result;
  }
  // Zero and negative sides share this outcome with images above the limit; exactly maxPixels is
  // still accepted.
  if (width <= 0 || height <= 0 || width * height > limits.maxPixels) {
    result.outcome = ImageDecoding::Outcome::tooManyPixels;
    return result;
  }
  // Shrinks the longer side to maxSide and never enlarges: 4000x1000 with a maxSide of 1000 has
  // scale 0.25 and becomes 1000x250, while the result's width and height stay 4000 and 1000.
  const double scale = std::min(1.0, static_cast<double>(limits.maxSide) /
                                         static_cast<double>(std::max(width, height)));
  result.outcome = ImageDecoding::Outcome::decoded;
  result.pixelsAllocated = true;
  result.image = std::make_unique<FakeImage>(static_cast<int>(width * scale),
                                             static_cast<int>(height * scale), counts);
  return result;
}

} // namespace zindle::test
